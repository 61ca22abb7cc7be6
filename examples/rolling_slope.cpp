// Rolling trend of a price series: the repeated-median slope from Kelvara
// next to the least-squares slope over the same window, as a captioned table
// and as an SVG chart. Rows and chart count values by their index in the
// file (0 = oldest); the library's positions count from the newest value,
// the front. Loads the library at run time, as a host program does.
//
// usage: kelvara_demo [windowSize] [series.csv] [chart.svg]; --help tells more

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "kelvara_loader.h"
#include "series_file.h"

namespace {

constexpr int kDefaultWindow = 64;
constexpr int kTableRows = 16;
// Runs that evaluate more slopes than this show a progress line.
constexpr double kProgressMinSlopes = 2e8;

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

// Outliers: values far from the median of their neighbours, by the scale of
// such distances over the whole series. These are what the chart circles
// and what the table marks.
constexpr std::size_t kOutlierNeighbours = 5;  // on each side
constexpr double kOutlierFactor = 12.0;

double median(std::vector<double> data) {
    const std::size_t middle = data.size() / 2;
    std::nth_element(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(middle),
                     data.end());
    return data[middle];
}

std::vector<bool> findOutliers(const std::vector<double>& values) {
    std::vector<double> distance(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t first = i > kOutlierNeighbours ? i - kOutlierNeighbours : 0;
        const std::size_t last = std::min(values.size(), i + kOutlierNeighbours + 1);
        std::vector<double> neighbours;
        for (std::size_t j = first; j < last; ++j) {
            if (j != i) neighbours.push_back(values[j]);
        }
        distance[i] = std::fabs(values[i] - median(neighbours));
    }
    const double scale = median(distance);
    std::vector<bool> outlier(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        outlier[i] = distance[i] > kOutlierFactor * scale && distance[i] > 0.0;
    }
    return outlier;
}

// Whether the window ending at index t, [t + 1 - window, t + 1), holds an outlier.
bool windowHoldsOutlier(const std::vector<bool>& outlier, std::size_t t, int window) {
    for (std::size_t i = t + 1 - static_cast<std::size_t>(window); i <= t; ++i) {
        if (outlier[i]) return true;
    }
    return false;
}

// Rows of the table: evenly spread windows from the first to the newest,
// and for every outlier the window that holds it a quarter of the way from
// its newest end.
std::vector<std::size_t> tableRows(const std::vector<bool>& outlier, int window) {
    const auto first = static_cast<std::size_t>(window);
    const std::size_t last = outlier.size() - 1;
    const std::size_t spread = std::min<std::size_t>(kTableRows, last - first + 1);
    std::vector<std::size_t> rows;
    for (std::size_t k = 0; k < spread; ++k) {
        rows.push_back(first + (last - first) * k / std::max<std::size_t>(spread - 1, 1));
    }
    for (std::size_t i = 0; i < outlier.size(); ++i) {
        if (!outlier[i]) continue;
        const std::size_t t = i + static_cast<std::size_t>(window) / 4;
        if (t >= first && t <= last) rows.push_back(t);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::string separatorName(char separator) {
    return separator == '\t' ? "tabs" : std::string("'") + separator + "'";
}

// What was read, so that a file read otherwise than meant shows at once.
void printReading(const std::string& csvPath, const kelvara_demo::SeriesFile& series) {
    const std::size_t count = series.values.size();
    std::printf("Read %s: %zu values on lines %d to %zu, oldest first\n", csvPath.c_str(),
                count, series.firstLine,
                static_cast<std::size_t>(series.firstLine) + count - 1);
    if (!series.header.empty()) std::printf("  header: line 1, '%s'\n", series.header.c_str());
    std::printf("  fields separated by %s, decimal mark '%c'\n\n",
                separatorName(series.separator).c_str(), series.decimalMark);
}

void printTable(const kelvara_demo::SeriesFile& series, const RollingSlopes& slopes,
                const std::vector<bool>& outlier, int window) {
    const std::vector<double>& values = series.values;
    std::printf(
        "Rolling slopes, window of %d values ending at each row's index:\n"
        "  index            place of the value in the file, 0 = first (oldest) value,\n"
        "                   on line index + %d\n"
        "  value            the value there, in the file's units\n"
        "  repeated median  Kelvara's slope: value units per index step, positive\n"
        "                   when the values rise towards the newest one\n"
        "  least squares    the ordinary least-squares slope of the same window, same units\n\n",
        window, series.firstLine);
    std::printf("%8s %12s %16s %16s\n", "index", "value", "repeated median",
                "least squares");
    bool anyMarked = false;
    for (std::size_t t : tableRows(outlier, window)) {
        const bool marked = windowHoldsOutlier(outlier, t, window);
        anyMarked = anyMarked || marked;
        std::printf("%8zu %12.2f %16.4f %16.4f%s\n", t, values[t], slopes.robust[t],
                    slopes.leastSquares[t], marked ? "  *" : "");
    }
    if (anyMarked) {
        std::printf(
            "\nRows marked * have an outlier in their window (circled on the chart):\n"
            "there the outlier throws the least-squares slope, not the repeated median.\n");
    }
}

// Chart layout, in SVG user units.
constexpr double kChartWidth = 1000;
constexpr double kChartHeight = 660;
constexpr double kPlotLeft = 90;
constexpr double kPlotWidth = 850;
constexpr double kPanelHeight = 230;
constexpr double kTopPanel = 50;
constexpr double kBottomPanel = 370;
constexpr int kTickTarget = 5;  // about this many ticks on a y axis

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

// A round tick step (1, 2 or 5 times a power of ten) for the range.
double tickStep(double range) {
    const double raw = range / kTickTarget;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power) return factor * power;
    }
    return 10.0 * power;
}

// A tick value with as many decimals as the step needs.
std::string tickLabel(double value, double step) {
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step))));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value) < step / 2 ? 0.0 : value);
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

// Circles on the outliers, at the panel's edge when beyond its range.
std::string outlierMarks(const std::vector<double>& data, const std::vector<bool>& outlier,
                         const Panel& panel) {
    std::ostringstream out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (!outlier[i]) continue;
        out << "<circle cx=\"" << panel.x(i) << "\" cy=\"" << panel.y(data[i])
            << "\" r=\"4\" fill=\"none\" stroke=\"#c0392b\"/>\n";
    }
    return out.str();
}

// Where the series runs beyond the panel: for each run of clipped points, a
// triangle at the edge and the run's extreme value.
std::string clippedMarks(const std::vector<double>& data, const Panel& panel,
                         const char* colour) {
    std::ostringstream out;
    for (std::size_t i = 0; i < data.size();) {
        if (std::isnan(data[i]) || !panel.clipped(data[i])) {
            ++i;
            continue;
        }
        const bool above = data[i] > panel.maxValue;
        std::size_t end = i;
        double extreme = data[i];
        while (end < data.size() && !std::isnan(data[end]) && panel.clipped(data[end]) &&
               (data[end] > panel.maxValue) == above) {
            extreme = above ? std::fmax(extreme, data[end]) : std::fmin(extreme, data[end]);
            ++end;
        }
        // Inside the frame, pointing at the edge the line runs past.
        const double x = panel.x((i + end - 1) / 2);
        const double edge = above ? panel.top : panel.top + kPanelHeight;
        const double base = above ? edge + 8 : edge - 8;
        out << "<path d=\"M" << x - 5 << ',' << base << " L" << x + 5 << ',' << base
            << " L" << x << ',' << edge << " Z\" fill=\"" << colour << "\"/>\n"
            << "<text x=\"" << x + 8 << "\" y=\"" << (above ? base + 3 : base + 1)
            << "\" fill=\"" << colour << "\" font-size=\"11\">" << std::setprecision(2)
            << extreme << "</text>\n";
        i = end;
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

// Frame, title, y ticks at round values with grid lines, the y axis' title,
// and index ticks below.
std::string axes(const Panel& panel, const std::string& title, const char* yTitle) {
    std::ostringstream out;
    out << "<text x=\"" << kPlotLeft << "\" y=\"" << panel.top - 10 << "\">" << title
        << "</text>\n"
        << "<rect x=\"" << kPlotLeft << "\" y=\"" << panel.top << "\" width=\""
        << kPlotWidth << "\" height=\"" << kPanelHeight
        << "\" fill=\"none\" stroke=\"#ccc\"/>\n";
    const double step = tickStep(panel.maxValue - panel.minValue);
    for (double v = std::ceil(panel.minValue / step) * step; v <= panel.maxValue; v += step) {
        out << "<line x1=\"" << kPlotLeft << "\" x2=\"" << kPlotLeft + kPlotWidth
            << "\" y1=\"" << panel.y(v) << "\" y2=\"" << panel.y(v)
            << "\" stroke=\"#eee\"/>\n"
            << "<text x=\"" << kPlotLeft - 6 << "\" y=\"" << panel.y(v) + 4
            << "\" text-anchor=\"end\">" << tickLabel(v, step) << "</text>\n";
    }
    const double titleX = 22;
    const double titleY = panel.top + kPanelHeight / 2;
    out << "<text x=\"" << titleX << "\" y=\"" << titleY << "\" transform=\"rotate(-90 "
        << titleX << ' ' << titleY << ")\" text-anchor=\"middle\">" << yTitle << "</text>\n";
    const std::size_t indexStep = panel.count > 2000 ? 500 : 100;
    for (std::size_t i = 0; i < panel.count; i += indexStep) {
        out << "<text x=\"" << panel.x(i) << "\" y=\"" << panel.top + kPanelHeight + 16
            << "\" text-anchor=\"middle\" fill=\"#666\">" << i << "</text>\n";
    }
    return out.str();
}

std::string chartSvg(const std::vector<double>& values, const std::vector<bool>& outlier,
                     const RollingSlopes& slopes, int window) {
    const Panel top = robustPanel(kTopPanel, values, false);
    std::vector<double> allSlopes = slopes.robust;
    allSlopes.insert(allSlopes.end(), slopes.leastSquares.begin(),
                     slopes.leastSquares.end());
    Panel bottom = robustPanel(kBottomPanel, allSlopes, true);
    bottom.count = values.size();
    const double zero = bottom.y(0);

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kChartWidth
        << "\" height=\"" << kChartHeight << "\" viewBox=\"0 0 " << kChartWidth << ' '
        << kChartHeight << "\" font-family=\"sans-serif\" font-size=\"13\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << axes(top, "Series (circles: outliers, at the edge when beyond the plotted range)",
                "value")
        << polyline(values, top, "#444", 1) << outlierMarks(values, outlier, top)
        << axes(bottom, "Rolling slope, window of " + std::to_string(window) +
                            " values (triangles: least squares beyond the plotted range)",
                "slope (value per index step)")
        << "<line x1=\"" << kPlotLeft << "\" x2=\"" << kPlotLeft + kPlotWidth
        << "\" y1=\"" << zero << "\" y2=\"" << zero
        << "\" stroke=\"#777\" stroke-dasharray=\"4 3\"/>\n"
        << "<text x=\"" << kPlotLeft + kPlotWidth + 6 << "\" y=\"" << zero + 4
        << "\" fill=\"#777\">flat</text>\n"
        << polyline(slopes.leastSquares, bottom, "#c0392b", 1)
        << clippedMarks(slopes.leastSquares, bottom, "#c0392b")
        << polyline(slopes.robust, bottom, "#1f6fb2", 1.6)
        << "<text x=\"" << kPlotLeft + kPlotWidth << "\" y=\"" << kBottomPanel - 30
        << "\" text-anchor=\"end\">"
        << "<tspan fill=\"#c0392b\">\u2014 least squares</tspan>  "
        << "<tspan fill=\"#1f6fb2\">\u2014 repeated median (Kelvara)</tspan></text>\n"
        << "<text x=\"" << kPlotLeft + kPlotWidth / 2 << "\" y=\"" << kChartHeight - 12
        << "\" text-anchor=\"middle\" fill=\"#666\">index in the file (0 = oldest value); "
        << "each slope is plotted at its window's newest index</text>\n"
        << "</svg>\n";
    return svg.str();
}

const char* const kUsage = "usage: kelvara_demo [windowSize] [series.csv] [chart.svg]\n";
const char* const kUsageDetails =
    "Prints the rolling repeated-median and least-squares slopes of a series\n"
    "and writes them as a chart.\n"
    "  windowSize  values per window, a whole number from 2 (default 64)\n"
    "  series.csv  the series, oldest first, one value per line in its last field\n"
    "              (default: the bundled price series). The first line sets the\n"
    "              field separator: tab, ';' or ','. Values may be quoted or\n"
    "              padded; with ';' or tabs they may have a decimal comma. A first\n"
    "              line whose value is not a number is a header. Index i is the\n"
    "              i-th value, on its own line: blank lines are refused, except\n"
    "              at the end of the file.\n"
    "  chart.svg   the chart to write (default rolling-slope.svg)\n";

bool isHelp(const std::string& argument) {
    return argument == "-h" || argument == "--help";
}

// An option is a '-' not followed by a digit: no negative window size.
bool isOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-' &&
           std::isdigit(static_cast<unsigned char>(argument[1])) == 0;
}

// Exit status 2, for arguments the demo cannot take.
int usageError(const std::string& what) {
    std::fprintf(stderr, "%s\n%s(--help: what the arguments and the file may hold)\n",
                 what.c_str(), kUsage);
    return 2;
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
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (isHelp(argument)) {
            std::printf("%s%s", kUsage, kUsageDetails);
            return 0;
        }
        if (isOption(argument)) return usageError("unknown option '" + argument + "'");
    }
    if (arguments.size() > 3) return usageError("too many arguments");
    int window = kDefaultWindow;
    if (!arguments.empty() && !parseWindow(argv[1], &window)) {
        return usageError("window size must be a whole number from 2, got '" +
                          arguments[0] + "'");
    }
    const std::string csvPath = arguments.size() > 1 ? arguments[1] : KELVARA_DEMO_DATA;
    const std::string svgPath = arguments.size() > 2 ? arguments[2] : "rolling-slope.svg";

    const kelvara_demo::SeriesFile series = kelvara_demo::readSeriesFile(csvPath);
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
    const std::vector<bool> outlier = findOutliers(series.values);
    printReading(csvPath, series);
    printTable(series, slopes, outlier, window);

    std::ofstream svg(svgPath);
    svg << chartSvg(series.values, outlier, slopes, window);
    if (!svg) {
        std::fprintf(stderr, "cannot write %s\n", svgPath.c_str());
        return 1;
    }
    std::printf("\nchart: %s\n", svgPath.c_str());
    return 0;
}
