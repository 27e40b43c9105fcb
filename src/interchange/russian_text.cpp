/*
 * Puts an English message into Russian by trying it against an ordered table of patterns; the
 * first one that matches the whole text supplies the wording, into which the captured parts are
 * set. The table is built at the first lookup and then shared unchanged by later calls. A leading
 * "spectrum N:" is taken off first, and the remainder goes through the same function again. The
 * patterns repeat messages worded elsewhere, among them those of rebin.cpp and spe_format.cpp, so
 * a message and its row have to be changed together.
 */
#include "interchange/russian_text.h"

#include <regex>
#include <vector>

namespace zev {

namespace {

// One row of the table in usable form. The two halves depend on each other: the numbers in the
// Russian text count the capturing groups of the pattern from the left, so adding or removing a
// group means renumbering the references. The Russian text may use them in another order.
struct Wording {
    std::regex english;
    // This is a format string for std::smatch::format, so a literal dollar is written "$$":
    // "$$DATA" comes out as "$DATA". A digit must not follow a reference directly, since two
    // digits are read as one group number.
    std::string russian;  // $1, $2, ... are the parts the English pattern captured
};

// Shared ending of the rows whose English closes with "the default scale of the workspace is
// used", so those notes stay worded alike.
constexpr const char* kDefaultScale = "используется шкала рабочей папки по умолчанию";

// Compiles the rows in the order they are listed, which is also the order they are tried in. The
// patterns are raw strings with the delimiter x because several contain a closing parenthesis
// followed by a quote, as in "(.*)", which would end a plain raw string too early.
std::vector<Wording> makeWordings() {
    const std::string scale = kDefaultScale;
    // Dollars and parentheses that belong to the message are escaped in the pattern. A choice that
    // the Russian does not repeat uses (?:...), so that it takes no number: in the row for SPE and
    // CHN, $1 is the count of points. Broad rows such as "(.+) cannot be read" match whatever
    // precedes their ending, so a narrower row with the same ending has to stand above them. In
    // the last row the third group is optional and gives nothing when absent: "2 of 5" becomes "2
    // из 5".
    const std::vector<std::pair<const char*, std::string>> table = {
        // Notes of what was taken by default.
        {R"x(the file has no energy calibration: the default scale of the workspace is used)x",
         "в файле нет энергетической калибровки: " + scale},
        {R"x(the file has no energy scale: the default scale of the workspace is used)x",
         "в файле нет шкалы энергий: " + scale},
        {R"x(the file's energy calibration is unusable: the default scale of the workspace is used)x",
         "энергетическая калибровка файла непригодна: " + scale},
        {R"x(the file's energy calibration does not rise with the channel: the default scale of the workspace is used)x",
         "энергетическая калибровка файла не растёт с номером канала: " + scale},
        {R"x(the scale points are unusable: the default scale is used)x",
         "точки шкалы непригодны: используется шкала по умолчанию"},
        {R"x(the file gives no live time: it is taken as 0)x",
         "в файле нет живого времени: оно принято равным 0"},
        {R"x(the file gives no measurement date: the time of the conversion is taken)x",
         "в файле нет даты измерения: взято время преобразования"},
        {R"x(the device tag is not one of the instrument's: (\S+) is kept)x",
         "метка прибора не из известных программе: оставлена $1"},
        {R"x(the file holds (\d+) channels: every (\d+) neighbouring channels are summed into one of (\d+))x",
         "в файле $1 каналов: каждые $2 соседних канала сложены в один, всего $3"},
        // What a written file cannot keep.
        {R"x((?:an SPE|a CHN) file holds a polynomial calibration: the (\d+) scale points are written as their quadratic fit)x",
         "калибровка в этом формате — многочлен: $1 точек шкалы записаны их квадратичным "
         "приближением"},
        {R"x(a CHN file holds no negative counts: they are written as 0)x",
         "в файле CHN нет отрицательных отсчётов: они записаны как 0"},
        {R"x(a CHN file holds the years 1900 to 2099: the date of (\d+) is written with the year (\d+))x",
         "в файле CHN только годы с 1900 по 2099: дата $1 года записана с годом $2"},
        // Failures.
        {R"x((.+) cannot be read)x", "$1 не читается"},
        {R"x(the file is none of the spectrum formats the program reads \((.*)\))x",
         "файл не относится ни к одному из форматов спектров, которые читает программа ($1)"},
        {R"x(the spectrum record cannot be made)x", "не хватает памяти для спектра"},
        {R"x((-?\d+) channels: a spectrum holds (\d+) to (\d+) channels)x",
         "$1 каналов: в спектре может быть от $2 до $3 каналов"},
        {R"x(channel (\d+) holds more counts than 32 bits)x",
         "в канале $1 больше отсчётов, чем помещается в 32 бита"},
        {R"x(the file holds (\d+) bytes, less than the 32 of a CHN header)x",
         "в файле $1 байт, меньше 32 байт заголовка CHN"},
        {R"x(the file does not start with the CHN type -1)x", "файл не начинается с типа CHN -1"},
        {R"x(the header gives no channels)x", "в заголовке не указано число каналов"},
        {R"x(the file ends after (\d+) of its (\d+) channels)x",
         "файл кончается после $1 из своих $2 каналов"},
        {R"x(line (\d+): bad "(.*)" value)x", "строка $1: неверное значение \"$2\""},
        {R"x(line (\d+): more than (\d+) scale points)x", "строка $1: больше $2 точек шкалы"},
        {R"x(line (\d+): more than (\d+) parameter vectors)x",
         "строка $1: больше $2 векторов параметров"},
        {R"x(line (\d+): a channel number was expected)x", "строка $1: ожидался номер канала"},
        {R"x(line (\d+): a row holds the channel and its counts)x",
         "строка $1: в строке должны быть канал и его отсчёты"},
        {R"x(line (\d+): the counts are not a whole number of 32 bits)x",
         "строка $1: отсчёты не целое 32-битное число"},
        {R"x(line (\d+): the energy is not a number)x", "строка $1: энергия не число"},
        {R"x(line (\d+): channel (-?\d+) is outside the spectrum)x",
         "строка $1: канал $2 вне спектра"},
        {R"x(the file holds no channel rows)x", "в файле нет строк с каналами"},
        {R"x(channel (-?\d+) is beyond the (-?\d+) channels the file declares)x",
         "канал $1 лежит за $2 каналами, объявленными в файле"},
        {R"x(channel (-?\d+) is given twice)x", "канал $1 указан дважды"},
        {R"x(the energies do not rise with the channel)x", "энергии не растут с номером канала"},
        {R"x(the document declares a document type, which an N42 file has not: it is not read)x",
         "документ объявляет тип документа, которого у файла N42 нет: он не читается"},
        {R"x(the document holds too many elements)x", "в документе слишком много элементов"},
        {R"x(the elements nest deeper than (\d+) levels)x", "элементы вложены глубже $1 уровней"},
        {R"x(the channel data are compressed as "(.*)", not read)x",
         "данные каналов сжаты способом \"$1\" и не читаются"},
        {R"x(channel (\d+) of the channel data is not a whole number of 32 bits)x",
         "канал $1 данных каналов не целое 32-битное число"},
        {R"x(the run of zeroes at channel (\d+) has no usable length)x",
         "у серии нулей в канале $1 нет пригодной длины"},
        {R"x(the spectrum holds no channel data)x", "в спектре нет данных каналов"},
        {R"x(the document holds (\d+) bytes, more than the (\d+) an N42 file may)x",
         "в документе $1 байт, больше $2, допустимых для файла N42"},
        {R"x(the file holds (\d+) bytes, more than the (\d+) a spectrum file may)x",
         "в файле $1 байт, больше $2, допустимых для файла спектра"},
        {R"x(the file is not well-formed XML \(byte (-?\d+): (.*)\))x",
         "файл не является правильным документом XML (байт $1: $2)"},
        {R"x(the XML document is not N42: its root element is <(.*)>)x",
         "документ XML не является файлом N42: его корневой элемент <$1>"},
        {R"x(the document holds no spectrum)x", "в документе нет спектра"},
        {R"x(the document holds (\d+) spectra, more than (\d+))x",
         "в документе $1 спектров, больше $2"},
        {R"x(the live time "(.*)" is not a duration)x",
         "живое время \"$1\" не является длительностью"},
        {R"x(the real time "(.*)" is not a duration)x",
         "реальное время \"$1\" не является длительностью"},
        {R"x(the file has no \$DATA section)x", "в файле нет раздела $$DATA"},
        {R"x(the \$DATA section does not start with the first and last channel)x",
         "раздел $$DATA не начинается с первого и последнего канала"},
        {R"x(channel (\d+) of \$DATA is not a whole number of 32 bits)x",
         "канал $1 раздела $$DATA не целое 32-битное число"},
        {R"x(the \$DATA section holds more counts than its channel range)x",
         "в разделе $$DATA больше отсчётов, чем каналов в его диапазоне"},
        {R"x(the \$DATA section holds (\d+) counts for (-?\d+) channels)x",
         "в разделе $$DATA $1 отсчётов на $2 каналов"},
        {R"x(the \$MEAS_TIM section does not give a live time)x",
         "раздел $$MEAS_TIM не даёт живого времени"},
        {R"x(the file holds no spectrum "(.*)": it holds (.*))x",
         "в файле нет спектра \"$1\"; в нём: $2"},
        {R"x(a channel of the new spectrum would overflow 32 bits)x",
         "канал нового спектра не поместится в 32 бита"},
        {R"x(no scale points)x", "нет точек шкалы"},
        {R"x(a scale point lies outside the spectrum's channels)x",
         "точка шкалы лежит вне каналов спектра"},
        {R"x(the scale points must rise in channel and energy)x",
         "точки шкалы должны возрастать по каналу и энергии"},
        {R"x(a single scale point needs a channel and an energy above 0)x",
         "единственной точке шкалы нужны канал и энергия больше 0"},
        {R"x(a scale holds at most (\d+) points, the ends included)x",
         "в шкале не больше $1 точек, включая концы"},
        {R"x(the scale points are unusable)x", "точки шкалы непригодны"},
        // The label of one measurement of several, offered for choosing.
        {R"x((\d+) of (\d+)( \(.*\))?)x", "$1 из $2$3"},
    };
    std::vector<Wording> out;
    // The size is known, so the compiled patterns are not moved about while the vector grows.
    out.reserve(table.size());
    // The optimize flag accepts slower construction for faster matching, which pays because the
    // table is built once and searched for each message. A malformed pattern is not found by the
    // compiler: std::regex throws here, at the first lookup, so a new row needs to be run at least
    // once.
    for (const auto& [english, ru] : table)
        out.push_back({std::regex(english, std::regex::ECMAScript | std::regex::optimize), ru});
    return out;
}

// A static local is initialised on the first call, and the language makes that initialisation
// thread-safe; afterwards the table is only read. Programs that never translate a message do not
// pay for compiling the patterns. The returned reference stays valid until the statics are
// destroyed at exit.
const std::vector<Wording>& wordings() {
    static const std::vector<Wording> table = makeWordings();
    return table;
}

}  // namespace

// Tries the prefix, then the table, then gives the text back. "spectrum 2: no scale points"
// becomes "спектр 2: нет точек шкалы", and "the $DATA section holds 3 counts for 4 channels"
// becomes "в разделе $DATA 3 отсчётов на 4 каналов".
std::string russianImportText(std::string_view english) {
    // A file of several spectra names the one a text is about first.
    static const std::regex spectrumPrefix(R"(spectrum (\d+): ([\s\S]*))");
    // The match results keep iterators into the string they were made from, so the text needs a
    // named copy that outlives m.
    const std::string text(english);
    std::smatch m;
    // The remainder is matched with [\s\S] because a dot does not match line breaks. Each step
    // removes a prefix, so the recursion works on a shorter text and ends. If no row knows the
    // remainder, the result is a Russian prefix followed by the English text.
    if (std::regex_match(text, m, spectrumPrefix))
        return "спектр " + m[1].str() + ": " + russianImportText(m[2].str());
    // regex_match demands the whole text, so a short row such as "no scale points" does not catch
    // a longer message that merely contains it.
    for (const Wording& w : wordings())
        if (std::regex_match(text, m, w.english)) return m.format(w.russian);
    return text;
}

}  // namespace zev
