#pragma once
// The plot of a spectrum view drawn off-screen with an appearance of its own (the print
// colours of the protocol), so the window on the screen keeps its look.
#include <QImage>
#include <filesystem>

#include "display/plot_settings.h"

namespace zev {

class TFrame_view;

// The plot as the view shows it (window, scale, marker, peaks) at `size` with `look`; a null
// image when the view shows no spectrum.
QImage renderPlotImage(const TFrame_view& view, const Ofor& look, QSize size);

// The same at the view's size, written as a BMP file (atomically). False when there is nothing
// to draw or the file cannot be written.
bool exportPlotImage(const TFrame_view& view, const Ofor& look, const std::filesystem::path& file);

}  // namespace zev
