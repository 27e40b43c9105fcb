#pragma once
// A synthetic spectrum on the default 0-4 MeV scale and a plot on a fixed client rectangle,
// with a text measure of a fixed width per byte so placements can be checked by hand.
#include <memory>
#include <string_view>

#include "display/spectrum_plot.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev::test {

inline int fixedWidth(std::string_view text, PlotFont font) {
    int chars = 0;
    for (unsigned char c : text)
        chars += (c & 0xC0) != 0x80;  // UTF-8 characters
    return chars * (font == PlotFont::Large ? 8 : 7);
}

inline TPic peak(int left, int right, float channel) {
    TPic p;
    p.leftChannel = static_cast<int16_t>(left);
    p.rightChannel = static_cast<int16_t>(right);
    p.channel = channel;
    return p;
}

struct PlotFixture {
    explicit PlotFixture(int channels = 1024, PlotRect client = {0, 0, 1000, 340},
                         int charWidth = 7, int charHeight = 16)
        : frame(channels, Repers{}, 0) {
        plot = std::make_unique<Ind_qel>(&frame, &peaks, client, charWidth, charHeight);
    }
    // Rebuilds the plot with the current settings (what the window does on a size change).
    void rebuild(PlotRect client) {
        Graf_Par copy = plot->attributes();
        plot = std::make_unique<Ind_qel>(&frame, &peaks, client, copy.charWidth, copy.charHeight,
                                         &copy);
    }
    Frame_qel frame;
    TPicList peaks;
    std::unique_ptr<Ind_qel> plot;
};

}  // namespace zev::test
