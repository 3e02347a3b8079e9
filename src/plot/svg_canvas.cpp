// The SVG form of the drawing calls: PostScript's imaging model followed closely enough
// that a plot reads the same in a browser. A letter page is 612 x 792 points with y up;
// SVG's y runs down, so every page point (x, y) is drawn at (x, 792 - y). Each page is
// a document of its own whose view is cut to what the page draws.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/rec_plot.h"
#include "plot/canvas.h"

namespace zent {

namespace {

constexpr double kPageWidth = 612.0, kPageHeight = 792.0;
constexpr double kPi = 3.14159265358979323846;
// The thinnest line, in points: half a browser pixel (96 to the inch, 0.375 points) at
// the size the document asks for, which is the page's own size in points; rounded up
// to the hundredth that is written.
constexpr double kThinnest = 0.38;
// White space kept about the drawing when a page is cut to it, in points.
constexpr double kMargin = 18.0;
// The peak marks: circle radius (points) and colour.
constexpr double kPeakRadius = 3.5;
constexpr const char* kPeakColour = "#cc0000";

std::string num(double v) {
  std::string s = format_fixed(v, 14, 2);
  s = s.substr(s.find_first_not_of(' '));
  return s == "-0.00" ? "0.00" : s;
}

// Text as XML character data or an attribute value.
std::string xml_text(std::string_view s) {
  return escape_markup(s, /*apostrophe=*/false, /*blank_controls=*/true);
}

// The letters of the Symbol font are Greek: the angle names (kappa, phi, psi, theta,
// omega) are written in it. Their Unicode code points, as UTF-8.
std::string greek(std::string_view s) {
  static const char* const kLower[26] = {"α", "β", "χ", "δ", "ε", "φ", "γ", "η", "ι",
                                         "ϕ", "κ", "λ", "μ", "ν", "ο", "π", "θ", "ρ",
                                         "σ", "τ", "υ", "ϖ", "ω", "ξ", "ψ", "ζ"};
  static const char* const kUpper[26] = {"Α", "Β", "Χ", "Δ", "Ε", "Φ", "Γ", "Η", "Ι",
                                         "ϑ", "Κ", "Λ", "Μ", "Ν", "Ο", "Π", "Θ", "Ρ",
                                         "Σ", "Τ", "Υ", "ς", "Ω", "Ξ", "Ψ", "Ζ"};
  std::string out;
  for (char c : s) {
    if (c >= 'a' && c <= 'z')
      out += kLower[c - 'a'];
    else if (c >= 'A' && c <= 'Z')
      out += kUpper[c - 'A'];
    else
      out += xml_text(std::string_view(&c, 1));
  }
  return out;
}

// The extent of what a page draws, in SVG's coordinates.
struct Box {
  double x0 = std::numeric_limits<double>::max(), y0 = std::numeric_limits<double>::max();
  double x1 = std::numeric_limits<double>::lowest(), y1 = std::numeric_limits<double>::lowest();
  bool empty() const { return x0 > x1; }
  void add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void add(const Box& b, double pad) {
    if (b.empty()) return;
    add(b.x0 - pad, b.y0 - pad);
    add(b.x1 + pad, b.y1 + pad);
  }
};

// The width of a text in ems, generously: a browser may stand in a wider face for Times
// or Courier. A blank of Times is a quarter em.
double text_ems(std::string_view s, Font f) {
  double w = 0.0;
  for (char c : s) w += f == Font::kFixed ? 0.65 : c == ' ' ? 0.3 : 0.6;
  return w;
}

}  // namespace

std::string svg_name(std::string_view ps_name, int page) {
  std::string base(ps_name);
  const std::size_t slash = base.rfind('/');
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = base.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".ps" || ext == ".eps") base.resize(dot);
  }
  return base + "-" + std::to_string(page) + ".svg";
}

// The graphics state that gsave keeps and grestore brings back.
struct SvgCanvas::State {
  double m[6] = {1, 0, 0, 1, 0, 0};  // user points -> page points: x' = a x + c y + e
  double width = 1.0;
  std::string dash;
  Font font = Font::kText;
  int size = 10;
  std::string path;  // in page points, SVG's y
  bool drawn = false;
  bool has_point = false;
  double cx = 0, cy = 0;  // the current point, page points (PostScript's y up)
  double sx = 0, sy = 0;  // the start of the current subpath
  Box box;                // of the path, SVG's coordinates
};

struct SvgCanvas::Impl {
  struct Page {
    std::string body;
    Box box;
  };
  State g;
  std::vector<State> saved;
  std::vector<std::pair<double, double>> marks;
  std::vector<Page> done;  // the pages ended so far
  Page page;               // the page being drawn

  void to_page(double x, double y, double& px, double& py) const {
    px = g.m[0] * x + g.m[2] * y + g.m[4];
    py = g.m[1] * x + g.m[3] * y + g.m[5];
  }
  void delta(double dx, double dy, double& px, double& py) const {
    px = g.m[0] * dx + g.m[2] * dy;
    py = g.m[1] * dx + g.m[3] * dy;
  }
  std::string at(double px, double py) const { return num(px) + " " + num(kPageHeight - py); }
  void move_to(double px, double py) {
    g.path += 'M';
    g.path += at(px, py);
    g.path += ' ';
    g.box.add(px, kPageHeight - py);
    g.cx = g.sx = px;
    g.cy = g.sy = py;
    g.has_point = true;
  }
  void line_to(double px, double py) {
    if (!g.has_point) return move_to(px, py);
    g.path += 'L';
    g.path += at(px, py);
    g.path += ' ';
    g.box.add(px, kPageHeight - py);
    g.cx = px;
    g.cy = py;
    g.drawn = true;
  }
  double angle() const { return std::atan2(g.m[1], g.m[0]) * 180.0 / kPi; }
  double width() const { return std::max(g.width, kThinnest); }
  std::string stroke_attributes() const {
    std::string a = " fill=\"none\" stroke=\"black\" stroke-width=\"" + num(width()) + "\"";
    if (!g.dash.empty()) a += " stroke-dasharray=\"" + g.dash + "\"";
    return a;
  }
};

SvgCanvas::SvgCanvas() : impl_(new Impl) {}
SvgCanvas::~SvgCanvas() { delete impl_; }

void SvgCanvas::move(float x, float y, int) {
  double px, py;
  impl_->to_page(72.0 * static_cast<double>(x), 72.0 * static_cast<double>(y), px, py);
  impl_->move_to(px, py);
}

void SvgCanvas::line(float x, float y, int) {
  double px, py;
  impl_->to_page(72.0 * static_cast<double>(x), 72.0 * static_cast<double>(y), px, py);
  impl_->line_to(px, py);
}

void SvgCanvas::rmove(float dx, float dy) {
  double px, py;
  impl_->delta(static_cast<double>(dx), static_cast<double>(dy), px, py);
  impl_->move_to(impl_->g.cx + px, impl_->g.cy + py);
}

void SvgCanvas::rline(float dx, float dy) {
  double px, py;
  impl_->delta(static_cast<double>(dx), static_cast<double>(dy), px, py);
  impl_->line_to(impl_->g.cx + px, impl_->g.cy + py);
}

void SvgCanvas::close() {
  State& g = impl_->g;
  if (!g.has_point) return;
  g.path += "Z ";
  g.cx = g.sx;
  g.cy = g.sy;
  g.drawn = true;
}

void SvgCanvas::stroke() {
  State& g = impl_->g;
  if (g.drawn) {
    g.path.pop_back();
    impl_->page.body += "<path d=\"" + g.path + "\"" + impl_->stroke_attributes() + "/>\n";
    impl_->page.box.add(g.box, 0.5 * impl_->width());
  }
  g.path.clear();
  g.box = Box{};
  g.drawn = false;
  g.has_point = false;
}

void SvgCanvas::mark() { impl_->marks.emplace_back(impl_->g.cx, impl_->g.cy); }

void SvgCanvas::back() {
  if (impl_->marks.empty()) return;
  const auto [x, y] = impl_->marks.back();
  impl_->marks.pop_back();
  impl_->move_to(x, y);
}

void SvgCanvas::text(std::string_view s, Anchor a) {
  Impl& d = *impl_;
  State& g = d.g;
  static const char* const kFamily[] = {"Times, serif", "Symbol, serif", "Courier, monospace",
                                        "Times, serif"};
  const int f = static_cast<int>(g.font);
  // The text keeps its blanks, as PostScript shows them: the columns of the
  // annotations stay aligned.
  std::string e = "<text xml:space=\"preserve\" x=\"" + num(g.cx) + "\" y=\"" +
                  num(kPageHeight - g.cy) + "\" font-family=\"" + kFamily[f] + "\" font-size=\"" +
                  std::to_string(g.size) + "\"";
  if (g.font == Font::kBoldItalic) e += " font-weight=\"bold\" font-style=\"italic\"";
  if (a == Anchor::kCentre) e += " text-anchor=\"middle\"";
  if (a == Anchor::kRight) e += " text-anchor=\"end\"";
  const double rot = d.angle();
  if (std::fabs(rot) > 1e-6)
    e += " transform=\"rotate(" + num(-rot) + " " + num(g.cx) + " " + num(kPageHeight - g.cy) +
         ")\"";
  e += '>';
  e += g.font == Font::kSymbol ? greek(s) : xml_text(s);
  e += "</text>\n";
  d.page.body += e;
  // The extent of the text, its corners turned with the frame about the text's start.
  {
    const double size = static_cast<double>(g.size);
    const double w = size * text_ems(s, g.font);
    const double left = a == Anchor::kLeft ? 0.0 : a == Anchor::kCentre ? -0.5 * w : -w;
    const double r = rot * kPi / 180.0;
    const double c = std::cos(r), sn = std::sin(r);
    for (double u : {left, left + w})
      for (double v : {-0.3 * size, 0.9 * size})
        d.page.box.add(g.cx + c * u - sn * v, kPageHeight - (g.cy + sn * u + c * v));
  }
  // PostScript's show leaves the current point after the text; its width is only known
  // to the font, half the size per character stands in for it.
  const double w = 0.5 * g.size * static_cast<double>(s.size());
  const double advance = a == Anchor::kLeft ? w : a == Anchor::kCentre ? 0.5 * w : 0.0;
  double px, py;
  d.delta(advance, 0.0, px, py);
  g.cx += px;
  g.cy += py;
}

void SvgCanvas::font(Font f, int size) {
  impl_->g.font = f;
  impl_->g.size = size;
}

void SvgCanvas::pen(float width) { impl_->g.width = static_cast<double>(width); }

void SvgCanvas::dash(std::string_view pattern) { impl_->g.dash = std::string(pattern); }

void SvgCanvas::line_type(int type) {
  if (type < 1 || type > kMaxLin) return;
  // "0.5 setlinewidth [4 1] 0 setdash": the width, then the dash pattern if any.
  const std::string_view t = kLineTypes[type - 1];
  impl_->g.width = std::stod(std::string(t.substr(0, t.find(' '))));
  const std::size_t open = t.find('['), shut = t.find(']');
  impl_->g.dash =
      open != std::string_view::npos ? std::string(t.substr(open + 1, shut - open - 1)) : "";
}

void SvgCanvas::save() { impl_->saved.push_back(impl_->g); }

void SvgCanvas::restore() {
  if (impl_->saved.empty()) return;
  impl_->g = impl_->saved.back();
  impl_->saved.pop_back();
}

void SvgCanvas::rotate(float degrees) {
  const double r = static_cast<double>(degrees) * kPi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  double* m = impl_->g.m;
  const double a = m[0] * c + m[2] * s, b = m[1] * c + m[3] * s;
  const double cc = -m[0] * s + m[2] * c, d = -m[1] * s + m[3] * c;
  m[0] = a;
  m[1] = b;
  m[2] = cc;
  m[3] = d;
}

void SvgCanvas::symbol(int fold) {
  if (fold < 2 || fold > 6) return;
  Impl& d = *impl_;
  const double x = d.g.cx, y = kPageHeight - d.g.cy, rot = -d.angle();
  d.page.box.add(x - 7.0, y - 7.0);
  d.page.box.add(x + 7.0, y + 7.0);
  const std::string turn = std::fabs(rot) > 1e-6 ? " transform=\"rotate(" + num(rot) + " " +
                                                       num(x) + " " + num(y) + ")\""
                                                 : "";
  if (fold == 2) {  // an ellipse elongated along the axis
    d.page.body += "<ellipse cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" rx=\"2.08\" ry=\"5.20\"" +
                   turn + " fill=\"black\"/>\n";
    return;
  }
  // Regular polygons of the size of the PostScript symbols: hexagon, pentagon, diamond,
  // triangle, a vertex at the top.
  const double radius = fold == 6 ? 6.0 : fold == 5 ? 5.41 : 5.20;
  std::string pts;
  for (int k = 0; k < fold; ++k) {
    const double t = kPi / 2.0 + 2.0 * kPi * k / fold;
    if (k) pts += ' ';
    pts += num(x + radius * std::cos(t));
    pts += ',';
    pts += num(y - radius * std::sin(t));
  }
  d.page.body += "<polygon points=\"" + pts + "\"" + turn + " fill=\"black\"/>\n";
}

void SvgCanvas::peak(float x, float y, int number) {
  Impl& d = *impl_;
  const double px = 72.0 * static_cast<double>(x), py = kPageHeight - 72.0 * static_cast<double>(y);
  const std::string n = std::to_string(number);
  d.page.body += "<g class=\"peak\" data-peak=\"" + n + "\">\n";
  d.page.body += "<circle cx=\"" + num(px) + "\" cy=\"" + num(py) + "\" r=\"" + num(kPeakRadius) +
                 "\" fill=\"none\" stroke=\"" + kPeakColour + "\" stroke-width=\"0.60\"/>\n";
  // The number as PostScript shows it: 4.5 points right of the centre, 2 points up.
  d.page.body += "<text x=\"" + num(px + 4.5) + "\" y=\"" + num(py - 2.0) +
                 "\" font-family=\"Times, serif\" font-size=\"8\" fill=\"" + kPeakColour + "\">" +
                 n + "</text>\n</g>\n";
  d.page.box.add(px - kPeakRadius - 0.5, py - 10.0);
  d.page.box.add(px + 4.5 + 5.0 * static_cast<double>(n.size()), py + kPeakRadius + 0.5);
}

void SvgCanvas::page() {
  stroke();
  Impl& d = *impl_;
  d.done.push_back(std::move(d.page));
  d.page = Impl::Page{};
  // showpage starts the next page from a fresh graphics state.
  d.g = State{};
  d.saved.clear();
  d.marks.clear();
}

int SvgCanvas::pages() const {
  return static_cast<int>(impl_->done.size()) + (impl_->page.body.empty() ? 0 : 1);
}

void SvgCanvas::write_page(std::ostream& out, int n, std::string_view title) const {
  const Impl& d = *impl_;
  if (n < 1 || n > pages()) return;
  const Impl::Page& p = n <= static_cast<int>(d.done.size()) ? d.done[n - 1] : d.page;
  // The view: the drawing and a margin, in whole points (a rounding error of the turns
  // of the frame left out), within the page.
  double x0 = 0.0, y0 = 0.0, x1 = kPageWidth, y1 = kPageHeight;
  if (!p.box.empty()) {
    constexpr double kHair = 1.0e-6;
    x0 = std::max(0.0, std::floor(p.box.x0 - kMargin + kHair));
    y0 = std::max(0.0, std::floor(p.box.y0 - kMargin + kHair));
    x1 = std::min(kPageWidth, std::ceil(p.box.x1 + kMargin - kHair));
    y1 = std::min(kPageHeight, std::ceil(p.box.y1 + kMargin - kHair));
  }
  const std::string w = num(x1 - x0), h = num(y1 - y0);
  put(out, "(A)", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  put(out, "(A)",
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "pt\" height=\"" +
          h + "pt\" viewBox=\"" + num(x0) + " " + num(y0) + " " + w + " " + h + "\">");
  put(out, "(A)",
      "<title>" + xml_text(title) + ", page " + std::to_string(n) + " of " +
          std::to_string(pages()) + "</title>");
  put(out, "(A)",
      "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + w + "\" height=\"" + h +
          "\" fill=\"white\"/>");
  put(out, "(A)", "<g class=\"page\" data-page=\"" + std::to_string(n) + "\">");
  // The body as it was drawn, line by line through the layout engine.
  std::size_t at = 0;
  while (at < p.body.size()) {
    const std::size_t e = p.body.find('\n', at);
    put(out, "(A)", std::string_view(p.body).substr(at, e - at));
    at = e + 1;
  }
  put(out, "(A)", "</g>");
  put(out, "(A)", "</svg>");
}

}  // namespace zent
