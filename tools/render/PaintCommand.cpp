/*
 * Runs the paint subcommand. parse turns the arguments into options, and the caller's load fills a
 * LayerView from the input file. The view then gets the alpha display, the filter and, away from
 * 100 %, a client area the size of the zoomed picture, and compose draws once. With a repeat count
 * the composition is timed that many more times and one JSON line goes to standard output. The
 * picture is saved from whichever buffer compose drew into.
 */
#include "PaintCommand.h"

#include "formats/picture/PictureFile.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"
#include "view/LayerView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

namespace {

struct PaintCommandOptions {
    QString input;
    QString output;
    double zoom = 100;
    Resampling filter = Resampling::None;
    Color background = 0xF0F0F0;
    // 0 means no timing; parse accepts only 1 to 100000 for --repeat.
    int repeat = 0;
};

Resampling filterNamed(const QString& name)
{
    // The index of a name is cast to Resampling, so the order here has to follow the enumeration's
    // values; matching ignores case.
    static const char* const names[] = {"none",   "triangle", "hermite",    "bell",     "bspline",
                                        "lanczos3", "mitchell", "nearest",  "linear",   "fastlinear",
                                        "bilinear", "bicubic",  "projectbw", "projectwb"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return Resampling(i);
    throw std::runtime_error("Unknown filter \"" + name.toStdString() +
                             "\"; the filters are none, triangle, hermite, bell, bspline, lanczos3, mitchell, "
                             "nearest, linear, fastlinear, bilinear, bicubic, projectbw and projectwb");
}

double number(const QString& option, const QString& text, double minimum, double maximum)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Text that does not parse, NaN, infinities and values outside the range all end in an error
    // that names the option and its bounds.
    if (!ok || !std::isfinite(value) || value < minimum || value > maximum)
        throw std::runtime_error(option.toStdString() + " takes a number from " + std::to_string(int(minimum)) +
                                 " to " + std::to_string(int(maximum)) + ", not \"" + text.toStdString() + "\"");
    return value;
}

PaintCommandOptions parse(const QStringList& arguments)
{
    PaintCommandOptions options;
    QStringList files;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Anything that does not start with -- is a file; every option takes the next argument as
        // its value.
        if (!argument.startsWith(QLatin1String("--"))) {
            files << argument;
            continue;
        }
        if (i + 1 >= arguments.size())
            throw std::runtime_error(argument.toStdString() + " needs a value");
        const QString value = arguments[++i];
        if (argument == QLatin1String("--zoom"))
            options.zoom = number(argument, value, 1, 3200);
        else if (argument == QLatin1String("--filter"))
            options.filter = filterNamed(value);
        else if (argument == QLatin1String("--repeat"))
            options.repeat = int(number(argument, value, 1, 100000));
        else if (argument == QLatin1String("--background")) {
            bool ok = false;
            const uint rgb = value.toUInt(&ok, 16);
            // The length check refuses hex text shorter or longer than six digits that toUInt
            // would still read. For example, FF8000 gives red 255, green 128 and blue 0.
            if (!ok || value.size() != 6)
                throw std::runtime_error("--background takes RRGGBB in hexadecimal, not \"" + value.toStdString() + "\"");
            options.background = makeColor(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
        } else
            throw std::runtime_error("Unknown option " + argument.toStdString());
    }
    // Exactly two files are required, the input and then the output, whatever the options.
    if (files.size() != 2)
        throw std::runtime_error("paint needs 2 arguments: quillmoor-render paint FILE OUT [options]");
    options.input = files[0];
    options.output = files[1];
    return options;
}

// One composition; the picture ends up in `picture` (100 %) or the view's back buffer.
void compose(LayerView& view, const PaintCommandOptions& options, Bitmap& picture)
{
    // Exactly 100 % draws the layers straight into picture. Any other zoom updates the view and
    // paints into its back buffer, which the save reads later.
    if (options.zoom == 100) {
        view.layersDrawTo(picture);
        return;
    }
    view.update();
    view.paint();
}

} // namespace

int paintCommand(const QStringList& arguments, void (*load)(LayerView&, const QString&))
{
    const PaintCommandOptions options = parse(arguments);
    LayerView view(options.background);
    load(view, options.input);
    view.setEnableAlphaChannel(true);
    view.setZoomFilter(options.filter);
    if (options.zoom != 100) {
        // Each side is ceil(size * zoom / 100) and at least 1: a 5-pixel side gives 10 at 200 %
        // and ceil(1.5) = 2 at 30 %.
        const auto side = [&](std::int32_t size) { return std::max(1, int(std::ceil(size * options.zoom / 100))); };
        view.setClientSize(side(view.geometry().getPictureWidth()), side(view.geometry().getPictureHeight()));
        view.setZoom(options.zoom);
    }
    Bitmap picture;
    // This first run is the untimed warm-up; without --repeat it is the only one.
    compose(view, options, picture);
    if (options.repeat > 0) {
        std::vector<double> times;
        for (int run = 0; run < options.repeat; ++run) {
            const auto start = std::chrono::steady_clock::now();
            compose(view, options, picture);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // The shortest run beside the median: on a shared machine it moves least with the load.
        std::sort(times.begin(), times.end());
        // After sorting, times[n / 2] is the middle run, or the upper of the two middle runs for
        // an even count: 4 runs take index 2.
        std::cout << "{\"median_ms\": " << times[times.size() / 2] << ", \"min_ms\": " << times.front()
                  << ", \"runs\": " << options.repeat
                  << ", \"threads\": " << threadCount() << "}" << std::endl;
    }
    // The source follows compose's choice at exactly 100 %.
    savePicture(options.zoom == 100 ? picture : view.getBackBuffer(), options.output);
    return 0;
}

} // namespace quill
