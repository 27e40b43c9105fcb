/*
 * Loads a spectrometer driver module, resolves its functions by ordinal and puts guarded calls in
 * front of them. A successful bind fills the function table and sets the bound flag, which the
 * calls test first; unbound, they do nothing or return a neutral value. An impossible reading
 * becomes the last fault text and a message keyed by its operation.
 */
#include "acquisition/nak_qel.h"

#include <algorithm>
#include <cmath>

#include "platform/interaction.h"
#include "platform/numbers.h"

namespace zev {

namespace {

using Lookup = void* (*)(int);
using SetWorkspace = void (*)(const char*);

template <class F>
F as(void* p) {
    return reinterpret_cast<F>(p);
}

std::optional<double> finite(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::string bindingFailureText(std::string_view moduleName) {
    return "Отсутствует или некорректно установлен модуль\n    " + std::string(moduleName);
}

// An earlier binding is released first, even when the new one then fails. A failure leaves the
// object unbound, with the reason in error_.
bool Nak_qel::bind(const std::filesystem::path& path, std::string_view displayName,
                   const DRV_PAR& par, Interaction& ui, const std::filesystem::path& workspace) {
    unbind();
    error_.clear();
    lastFault_.clear();
    ui_ = &ui;
    moduleName_ = std::string(displayName);
    // The reason is taken by value, so a text from module_.error() outlives the unload.
    auto fail = [&](std::string why) {
        error_ = std::move(why);
        fn_ = {};
        module_.unload();
        ui.message(bindingFailureText(displayName), "QEL", Buttons::Ok, Icon::Exclamation);
        return false;
    };
    if (path.empty()) return fail("module not found");
    module_ = Module::load(path);
    if (!module_.loaded()) return fail(module_.error());
    const auto lookup = as<Lookup>(module_.symbol("zev_driver_ordinal"));
    if (!lookup) return fail("no zev_driver_ordinal in " + path.string());

    // Indexed by the ordinal itself, hence the extra element. Every ordinal in the range must
    // resolve, even one that no field uses: without 7 the bind fails.
    void* entries[kLastOrdinal + 1] = {};
    for (int ord = kFirstOrdinal; ord <= kLastOrdinal; ++ord) {
        entries[ord] = lookup(ord);
        if (!entries[ord]) return fail("ordinal " + std::to_string(ord) + " missing");
    }
    Entry e;
    e.readSpectrum = as<decltype(e.readSpectrum)>(entries[2]);
    e.setChannels = as<decltype(e.setChannels)>(entries[5]);
    e.switchDose = as<decltype(e.switchDose)>(entries[6]);
    e.setInterface = as<decltype(e.setInterface)>(entries[8]);
    e.setFlag = as<decltype(e.setFlag)>(entries[9]);
    e.doseAvailable = as<decltype(e.doseAvailable)>(entries[12]);
    e.stabilizationModel = as<decltype(e.stabilizationModel)>(entries[13]);
    e.temperature = as<decltype(e.temperature)>(entries[15]);
    e.battery = as<decltype(e.battery)>(entries[16]);
    e.doseI = as<decltype(e.doseI)>(entries[17]);
    e.setPreset = as<decltype(e.setPreset)>(entries[18]);
    e.start = as<decltype(e.start)>(entries[20]);
    e.clear = as<decltype(e.clear)>(entries[21]);
    e.stop = as<decltype(e.stop)>(entries[22]);
    e.idle = as<decltype(e.idle)>(entries[24]);
    e.totalCounts = as<decltype(e.totalCounts)>(entries[25]);
    e.elapsed = as<decltype(e.elapsed)>(entries[26]);
    e.live = as<decltype(e.live)>(entries[27]);
    e.release = as<decltype(e.release)>(entries[28]);
    e.configure = as<decltype(e.configure)>(entries[30]);
    e.channelCount = as<decltype(e.channelCount)>(entries[32]);
    e.doseII = as<decltype(e.doseII)>(entries[34]);
    fn_ = e;
    scratch_.assign(kScratchChannels, 0);
    bound_ = true;

    if (auto setWorkspace = as<SetWorkspace>(module_.symbol("zev_driver_set_workspace"));
        setWorkspace && !workspace.empty())
        setWorkspace(workspace.c_str());
    fn_.setChannels(par.channels);
    fn_.setInterface(par.interfaceParameter);
    fn_.setFlag(par.flag);
    fn_.configure(par.channels, 0);
    return true;
}

void Nak_qel::unbind() {
    // The release function lives in the module, so it must run before the unload. bound_ keeps a
    // second call from releasing twice.
    if (bound_) fn_.release();
    bound_ = false;
    fn_ = {};
    module_.unload();
    scratch_.clear();
    scratch_.shrink_to_fit();
}

// The driver is given no length, so it fills scratch_ and only what fits the caller's span is
// copied: 1024 channels into a span of 512 gives 512 counts. An impossible channel count copies
// nothing, yet the rate is still returned.
int32_t Nak_qel::readSpectrum(std::span<int32_t> counts) {
    if (!bound_) return 0;
    const int32_t rate = fn_.readSpectrum(scratch_.data());
    const size_t n =
        std::min<size_t>(counts.size(), static_cast<size_t>(channelCount().value_or(0)));
    std::copy_n(scratch_.begin(), n, counts.begin());
    return rate;
}

int32_t Nak_qel::switchDoseChannels(int32_t on) {
    return bound_ ? fn_.switchDose(on) : 0;
}
bool Nak_qel::doseAvailable() {
    return bound_ && fn_.doseAvailable() != 0;
}
bool Nak_qel::stabilizationModelFlag() {
    return bound_ && fn_.stabilizationModel() != 0;
}

void Nak_qel::fault(int ordinal, const std::string& value) {
    lastFault_ = cformat("Неисправность спектрометра: модуль %s, операция %d ответила %s",
                         moduleName_.c_str(), ordinal, value.c_str());
    // The key carries the ordinal, as in device-fault:15, so different operations have separate
    // messages.
    if (ui_)
        ui_->messageOnce("device-fault:" + std::to_string(ordinal), lastFault_, "QEL", Buttons::Ok,
                         Icon::Exclamation);
}

// NaN and both infinities are faults, as is a value above the limit; negative values pass. With
// HUGE_VAL as the limit only the finite test matters.
std::optional<double> Nak_qel::checked(int ordinal, double v, double limit) {
    if (std::isfinite(v) && v <= limit) return v;
    fault(ordinal, formatG(v));
    return std::nullopt;
}

std::optional<double> Nak_qel::temperature() {
    if (!bound_) return std::nullopt;
    return checked(15, fn_.temperature(), HUGE_VAL);
}

std::optional<double> Nak_qel::batteryVoltage() {
    if (!bound_) return std::nullopt;
    return checked(16, fn_.battery(), HUGE_VAL);
}

// A negative reading is the device's "none ready yet" and stays one.
double Nak_qel::doseChannelI(int32_t arg) {
    if (!bound_) return -1;
    // A faulty reading also ends as -1, so a caller sees it as none ready; the fault text tells
    // them apart.
    return checked(17, fn_.doseI(arg), kMaxDoseReading).value_or(-1);
}

double Nak_qel::doseChannelII(int32_t arg) {
    if (!bound_) return -1;
    return checked(34, fn_.doseII(arg), kMaxDoseReading).value_or(-1);
}

void Nak_qel::setPreset(int32_t seconds) {
    if (bound_) fn_.setPreset(seconds);
}
void Nak_qel::start(int32_t seconds) {
    if (bound_) fn_.start(seconds);
}
void Nak_qel::clear() {
    if (bound_) fn_.clear();
}
void Nak_qel::stop() {
    if (bound_) fn_.stop();
}
// Without a module the device counts as idle, so a wait for idle can end.
bool Nak_qel::idle() {
    return !bound_ || fn_.idle() != 0;
}
uint32_t Nak_qel::totalCounts() {
    return bound_ ? fn_.totalCounts() : 0;
}
uint32_t Nak_qel::elapsedTime() {
    return bound_ ? fn_.elapsed() : 0;
}
uint32_t Nak_qel::liveTime() {
    return bound_ ? fn_.live() : 0;
}

// A count outside the limits is reported under ordinal 32 and gives an empty result, which
// readSpectrum takes as zero channels.
std::optional<int32_t> Nak_qel::channelCount() {
    if (!bound_) return std::nullopt;
    const int32_t n = fn_.channelCount();
    if (n < DriverEntry::kMinChannels || n > DriverEntry::kMaxChannels) {
        fault(32, std::to_string(n));
        return std::nullopt;
    }
    return n;
}

}  // namespace zev
