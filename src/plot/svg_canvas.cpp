// The SVG form of the drawing calls: PostScript's imaging model followed closely enough
// that a plot reads the same in a browser. A letter page is 612 x 792 points with y up;
// SVG's y runs down, so every page point (x, y) is drawn at (x, 792 - y + page offset).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "driver/layout.h"
#include "driver/rec_plot.h"
#include "plot/canvas.h"

namespace zent {

namespace {

constexpr double kPageWidth = 612.0, kPageHeight = 792.0;
constexpr double kPi = 3.14159265358979323846;

std::string num(double v) {
  std::string s = format_fixed(v, 14, 2);
  s = s.substr(s.find_first_not_of(' '));
  return s == "-0.00" ? "0.00" : s;
}

// Text as XML character data or an attribute value.
std::string xml_text(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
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

}  // namespace

std::string svg_name(std::string_view ps_name) {
  std::string base(ps_name);
  const std::size_t slash = base.rfind('/');
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = base.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".ps" || ext == ".eps") base.resize(dot);
  }
  return base + ".svg";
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
};

struct SvgCanvas::Impl {
  State g;
  std::vector<State> saved;
  std::vector<std::pair<double, double>> marks;
  std::string body;
  int pages = 0;
  bool open = false;  // a page group is open

  void begin_page() {
    if (open) return;
    body += "<g class=\"page\" transform=\"translate(0," + num(kPageHeight * pages) + ")\">\n";
    open = true;
  }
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
    g.cx = g.sx = px;
    g.cy = g.sy = py;
    g.has_point = true;
  }
  void line_to(double px, double py) {
    if (!g.has_point) return move_to(px, py);
    g.path += 'L';
    g.path += at(px, py);
    g.path += ' ';
    g.cx = px;
    g.cy = py;
    g.drawn = true;
  }
  double angle() const { return std::atan2(g.m[1], g.m[0]) * 180.0 / kPi; }
  std::string stroke_attributes() const {
    std::string a = " fill=\"none\" stroke=\"black\" stroke-width=\"" + num(g.width) + "\"";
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
    impl_->begin_page();
    g.path.pop_back();
    impl_->body += "<path d=\"" + g.path + "\"" + impl_->stroke_attributes() + "/>\n";
  }
  g.path.clear();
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
  d.begin_page();
  static const char* const kFamily[] = {"Times, serif", "Symbol, serif", "Courier, monospace",
                                        "Times, serif"};
  const int f = static_cast<int>(g.font);
  std::string e = "<text x=\"" + num(g.cx) + "\" y=\"" + num(kPageHeight - g.cy) +
                  "\" font-family=\"" + kFamily[f] + "\" font-size=\"" + std::to_string(g.size) +
                  "\"";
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
  d.body += e;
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
  d.begin_page();
  const double x = d.g.cx, y = kPageHeight - d.g.cy, rot = -d.angle();
  const std::string turn = std::fabs(rot) > 1e-6 ? " transform=\"rotate(" + num(rot) + " " +
                                                       num(x) + " " + num(y) + ")\""
                                                 : "";
  if (fold == 2) {  // an ellipse elongated along the axis
    d.body += "<ellipse cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" rx=\"2.08\" ry=\"5.20\"" +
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
  d.body += "<polygon points=\"" + pts + "\"" + turn + " fill=\"black\"/>\n";
}

void SvgCanvas::page() {
  stroke();
  Impl& d = *impl_;
  d.begin_page();
  d.body += "</g>\n";
  d.open = false;
  ++d.pages;
  // showpage starts the next page from a fresh graphics state.
  d.g = State{};
  d.saved.clear();
  d.marks.clear();
}

void SvgCanvas::finish(std::ostream& out, std::string_view title) {
  Impl& d = *impl_;
  if (d.open) {
    d.body += "</g>\n";
    d.open = false;
    ++d.pages;
  }
  const double height = kPageHeight * std::max(d.pages, 1);
  put(out, "(A)", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  put(out, "(A)",
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(kPageWidth) +
          "pt\" height=\"" + num(height) + "pt\" viewBox=\"0 0 " + num(kPageWidth) + " " +
          num(height) + "\">");
  put(out, "(A)", "<title>" + xml_text(title) + "</title>");
  put(out, "(A)", "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
  // The body as it was drawn, line by line through the layout engine.
  std::size_t p = 0;
  while (p < d.body.size()) {
    const std::size_t e = d.body.find('\n', p);
    put(out, "(A)", std::string_view(d.body).substr(p, e - p));
    p = e + 1;
  }
  put(out, "(A)", "</svg>");
}

}  // namespace zent
