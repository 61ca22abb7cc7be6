// Rolling trend of a price series: the repeated-median slope from Kelvara
// next to the least-squares slope over the same window, as a table and as
// an SVG chart. Loads the library at run time, as a host program does.
//
// usage: kelvara_demo [windowSize] [series.csv] [chart.svg]

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvara_loader.h"

namespace {

constexpr int kDefaultWindow = 64;
constexpr int kTableRows = 16;
// Runs that evaluate more slopes than this show a progress line.
constexpr double kProgressMinSlopes = 2e8;

struct Series {
    std::vector<double> values;
    std::string error;  // empty when the file was read
};

// Reads a CSV with a header line; the last field of every later line is the
// value. Empty lines are skipped.
Series readSeries(const std::string& path) {
    Series series;
    std::ifstream file(path);
    if (!file) {
        series.error = "cannot open '" + path + "'";
        return series;
    }
    std::string line;
    std::getline(file, line);
    for (int lineNumber = 2; std::getline(file, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string field = line.substr(line.rfind(',') + 1);
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(field.c_str(), &end);
        if (field.empty() || *end != '\0' || errno == ERANGE ||
            !std::isfinite(value)) {
            series.error = path + ":" + std::to_string(lineNumber) + ": '" +
                           field + "' is not a number";
            return series;
        }
        series.values.push_back(value);
    }
    return series;
}

// Least-squares slope of values[first, first + n) against their index.
double leastSquaresSlope(const std::vector<double>& values, std::size_t first,
                         std::size_t n) {
    const double meanX = (static_cast<double>(n) - 1.0) / 2.0;
    double meanY = 0.0;
    for (std::size_t i = 0; i < n; ++i) meanY += values[first + i];
    meanY /= static_cast<double>(n);
    double sxy = 0.0;
    double sxx = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(i) - meanX;
        sxy += dx * (values[first + i] - meanY);
        sxx += dx * dx;
    }
    return sxy / sxx;
}

// Slopes of the window ending at each index t; NaN where no window fits.
struct RollingSlopes {
    std::vector<double> robust;
    std::vector<double> leastSquares;
};

RollingSlopes computeSlopes(KelvaraRepeatedMedianFn repeatedMedian,
                            const std::vector<double>& values, int window) {
    const auto count = static_cast<std::int32_t>(values.size());
    RollingSlopes slopes{std::vector<double>(values.size(), NAN),
                         std::vector<double>(values.size(), NAN)};
    // The newest sample is the front (position 0), so a positive slope is a
    // rising trend. The oldest sample never belongs to a window.
    const double work = static_cast<double>(count - window) * window * window;
    const bool showProgress = work > kProgressMinSlopes;
    int shownPercent = -1;
    for (std::int32_t t = window; t < count; ++t) {
        const std::int32_t startPosition = count - 1 - t;
        const auto at = static_cast<std::size_t>(t);
        slopes.robust[at] =
            repeatedMedian(values.data(), 1, window, count, startPosition);
        slopes.leastSquares[at] = leastSquaresSlope(
            values, at + 1 - static_cast<std::size_t>(window),
            static_cast<std::size_t>(window));
        const int percent =
            static_cast<int>(100LL * (t - window + 1) / (count - window));
        if (showProgress && percent != shownPercent) {
            std::fprintf(stderr, "\rrolling slopes: %3d%%", percent);
            shownPercent = percent;
        }
    }
    if (showProgress) std::fprintf(stderr, "\n");
    return slopes;
}

void printTable(const std::vector<double>& values, const RollingSlopes& slopes,
                int window) {
    std::printf("%8s %12s %16s %16s\n", "position", "value", "repeated median",
                "least squares");
    const std::size_t first = static_cast<std::size_t>(window);
    const std::size_t step = (values.size() - first) / kTableRows + 1;
    for (std::size_t t = first; t < values.size(); t += step) {
        std::printf("%8zu %12.2f %16.4f %16.4f\n", t, values[t],
                    slopes.robust[t], slopes.leastSquares[t]);
    }
}

// Chart layout, in SVG user units.
constexpr double kChartWidth = 1000;
constexpr double kPlotLeft = 70;
constexpr double kPlotWidth = 900;
constexpr double kPanelHeight = 230;

// Maps data coordinates into one panel of the chart; values outside
// [minValue, maxValue] are drawn at the panel's edge.
struct Panel {
    double top;
    double minValue;
    double maxValue;
    std::size_t count;

    double x(std::size_t i) const {
        return kPlotLeft + kPlotWidth * static_cast<double>(i) /
                               static_cast<double>(count - 1);
    }
    double y(double v) const {
        const double clamped = std::fmin(std::fmax(v, minValue), maxValue);
        return top + kPanelHeight * (maxValue - clamped) / (maxValue - minValue);
    }
    bool clipped(double v) const { return v < minValue || v > maxValue; }
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string polyline(const std::vector<double>& data, const Panel& panel,
                     const char* colour, double strokeWidth) {
    std::ostringstream out;
    out << "<polyline fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"" << strokeWidth << "\" points=\"";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (std::isnan(data[i])) continue;
        out << panel.x(i) << ',' << panel.y(data[i]) << ' ';
    }
    out << "\"/>\n";
    return out.str();
}

// Circles where the series leaves the panel's range: the outliers.
std::string outlierMarks(const std::vector<double>& data, const Panel& panel) {
    std::ostringstream out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (!panel.clipped(data[i])) continue;
        out << "<circle cx=\"" << panel.x(i) << "\" cy=\"" << panel.y(data[i])
            << "\" r=\"4\" fill=\"none\" stroke=\"#c0392b\"/>\n";
    }
    return out.str();
}

// The value at fraction q of the sorted finite data.
double quantile(const std::vector<double>& data, double q) {
    std::vector<double> finite;
    for (double v : data) {
        if (std::isfinite(v)) finite.push_back(v);
    }
    if (finite.empty()) return 0.0;
    const auto at = static_cast<std::size_t>(q * static_cast<double>(finite.size() - 1));
    std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(at),
                     finite.end());
    return finite[at];
}

// Panel over the bulk of the data (0.5% to 99.5%, with a margin), so that a
// few gross outliers do not flatten everything else.
Panel robustPanel(double top, const std::vector<double>& data, bool includeZero) {
    double low = quantile(data, 0.005);
    double high = quantile(data, 0.995);
    if (includeZero) {
        low = std::fmin(low, 0.0);
        high = std::fmax(high, 0.0);
    }
    const double margin = high > low ? 0.08 * (high - low) : 1.0;
    return Panel{top, low - margin, high + margin, data.size()};
}

std::string axes(const Panel& panel, const char* title) {
    std::ostringstream out;
    out << "<text x=\"" << kPlotLeft << "\" y=\"" << panel.top - 10 << "\">" << title
        << "</text>\n"
        << "<rect x=\"" << kPlotLeft << "\" y=\"" << panel.top << "\" width=\""
        << kPlotWidth << "\" height=\"" << kPanelHeight
        << "\" fill=\"none\" stroke=\"#ccc\"/>\n";
    for (double v : {panel.minValue, (panel.minValue + panel.maxValue) / 2, panel.maxValue}) {
        out << "<text x=\"" << kPlotLeft - 6 << "\" y=\"" << panel.y(v) + 4
            << "\" text-anchor=\"end\">" << number(v) << "</text>\n";
    }
    const std::size_t step = panel.count > 2000 ? 500 : 100;
    for (std::size_t i = 0; i < panel.count; i += step) {
        out << "<text x=\"" << panel.x(i) << "\" y=\"" << panel.top + kPanelHeight + 16
            << "\" text-anchor=\"middle\" fill=\"#666\">" << i << "</text>\n";
    }
    return out.str();
}

std::string chartSvg(const std::vector<double>& values,
                     const RollingSlopes& slopes, int window) {
    const Panel top = robustPanel(50, values, false);
    std::vector<double> allSlopes = slopes.robust;
    allSlopes.insert(allSlopes.end(), slopes.leastSquares.begin(),
                     slopes.leastSquares.end());
    Panel bottom = robustPanel(360, allSlopes, true);
    bottom.count = values.size();

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kChartWidth
        << "\" height=\"640\" viewBox=\"0 0 " << kChartWidth
        << " 640\" font-family=\"sans-serif\" font-size=\"13\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << axes(top, "Series (circles: values beyond the plotted range)")
        << polyline(values, top, "#444", 1) << outlierMarks(values, top)
        << axes(bottom, ("Rolling slope per step, window of " +
                         std::to_string(window) + " points")
                            .c_str())
        << "<line x1=\"" << kPlotLeft << "\" x2=\"" << kPlotLeft + kPlotWidth
        << "\" y1=\"" << bottom.y(0) << "\" y2=\"" << bottom.y(0)
        << "\" stroke=\"#999\" stroke-dasharray=\"4 3\"/>\n"
        << polyline(slopes.leastSquares, bottom, "#c0392b", 1)
        << polyline(slopes.robust, bottom, "#1f6fb2", 1.6)
        << "<text x=\"" << kPlotLeft + kPlotWidth << "\" y=\"350\" text-anchor=\"end\">"
        << "<tspan fill=\"#c0392b\">\u2014 least squares</tspan>  "
        << "<tspan fill=\"#1f6fb2\">\u2014 repeated median (Kelvara)</tspan></text>\n"
        << "<text x=\"" << kPlotLeft + kPlotWidth / 2
        << "\" y=\"630\" text-anchor=\"middle\" fill=\"#666\">position in the series "
        << "(slope plotted at the window's newest point)</text>\n"
        << "</svg>\n";
    return svg.str();
}

bool parseWindow(const char* text, int* window) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno == ERANGE || value < 2 ||
        value > 1000000) {
        return false;
    }
    *window = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int window = kDefaultWindow;
    if (argc > 1 && !parseWindow(argv[1], &window)) {
        std::fprintf(stderr, "window size must be a whole number from 2, got '%s'\n",
                     argv[1]);
        return 2;
    }
    const std::string csvPath = argc > 2 ? argv[2] : KELVARA_DEMO_DATA;
    const std::string svgPath = argc > 3 ? argv[3] : "rolling-slope.svg";

    const Series series = readSeries(csvPath);
    if (!series.error.empty()) {
        std::fprintf(stderr, "%s\n", series.error.c_str());
        return 1;
    }
    // Every window leaves out the oldest sample, and the library wants six.
    const std::size_t needed = std::max<std::size_t>(6, std::size_t(window) + 1);
    if (series.values.size() < needed) {
        std::fprintf(stderr,
                     "%s holds %zu values; a window of %d needs at least %zu\n",
                     csvPath.c_str(), series.values.size(), window, needed);
        return 1;
    }

    const kelvara_host::LoadedModule module(KELVARA_HOST_MODULE);
    const KelvaraRepeatedMedianFn repeatedMedian = module.repeatedMedian();
    if (repeatedMedian == nullptr) {
        std::fprintf(stderr, "cannot load repeatedMedian from %s\n",
                     KELVARA_HOST_MODULE);
        return 1;
    }

    const RollingSlopes slopes =
        computeSlopes(repeatedMedian, series.values, window);
    printTable(series.values, slopes, window);

    std::ofstream svg(svgPath);
    svg << chartSvg(series.values, slopes, window);
    if (!svg) {
        std::fprintf(stderr, "cannot write %s\n", svgPath.c_str());
        return 1;
    }
    std::printf("chart: %s\n", svgPath.c_str());
    return 0;
}
