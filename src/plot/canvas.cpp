/*
 * Writes each drawing call as a line of PostScript and passes the same call on to an SvgCanvas
 * when there is one. Drawing output goes through body(), which puts the page comment before a
 * page's first line once a prolog exists. The order to keep is prolog, then the drawing calls with
 * page() after each page, then trailer; finish_svg writes the collected SVG pages after the last
 * drawing call. The procedures that the drawing lines name, such as inch, TRfont and cshow, are
 * defined by the prolog.
 */
#include "plot/canvas.h"

#include <fstream>
#include <string>

#include "driver/core/layout.h"
#include "driver/core/rec_plot.h"
#include "driver/core/run_context.h"

namespace zent {

namespace {

// A number as PostScript takes it: the fixed-point field without its padding.
std::string number(float v, int decimals) {
  std::string s = format_fixed(static_cast<double>(v), 12, decimals);
  return s.substr(s.find_first_not_of(' '));
}

}  // namespace

// Only this constructor creates an SvgCanvas; with the other one svg_ stays null and the calls
// produce PostScript alone. The stream is held by reference and must outlive the drawing.
PsCanvas::PsCanvas(std::ostream& out, std::string_view ps_name, std::filesystem::path folder)
    : out_(out),
      ps_name_(ps_name),
      folder_(std::move(folder)),
      svg_file_(svg_name(ps_name, 1)),
      svg_(std::make_unique<SvgCanvas>()) {}

// The result is dropped here, so a caller that must know of a failed SVG write calls finish_svg
// itself first.
PsCanvas::~PsCanvas() { finish_svg(); }

bool PsCanvas::finish_svg() {
  if (!svg_) return true;
  // Moving the canvas out empties svg_, so a later call returns true at once and only the first
  // result can report a failure. Drawing calls made afterwards reach the PostScript alone.
  const std::unique_ptr<SvgCanvas> svg = std::move(svg_);
  for (int n = 1; n <= svg->pages(); ++n) {
    // Set before writing, so that after a failure svg_file() names the page that failed, while
    // svg_files_ lists just those completed before it.
    svg_file_ = svg_name(ps_name_, n);
    std::ofstream f(path_in(folder_, svg_file_), std::ios::out | std::ios::trunc);
    svg->write_page(f, n, title_);
    // Closing flushes the buffer, so the test has to follow it to catch a disk error that appears
    // only then. A file that couldn't be opened also ends up here as failed.
    f.close();
    if (f.fail()) return false;
    svg_files_.push_back(svg_file_);
  }
  return true;
}

std::string ps_string(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

void PsCanvas::prolog(std::string_view creator, std::string_view date, bool symbols) {
  title_ = std::string(creator) + ", " + std::string(date);
  // From here on body() writes page comments. The prolog itself uses out_ directly, since going
  // through body() would put a page comment into the header.
  document_ = true;
  // The header comments: every page is a letter page; the count of pages follows at
  // the end, when it is known.
  put(out_,
      "('%!PS-Adobe-3.0',/,'%%Creator:Program ',A,', by Orvand.',/,'%%CreationDate:',A,'.',/,'%%Pages: (atend)',/,'%%BoundingBox: 0 0 612 792',/,'%%EndComments',/,'%%BeginProlog')",
      creator, date);
  put(out_, "(1X,'/inch {72 mul} def')");
  put(out_,
      "(1X,'/TRfont {/fontsiz exch def /Times-Roman findfont ','fontsiz scalefont setfont} def')");
  // Both procedures duplicate the string to measure it, then step back before showing it: a string
  // 40 points wide starts 40 points to the left with rshow and 20 with cshow.
  put(out_, "(1X,'/rshow {dup stringwidth pop neg 0 rmoveto show} ','def')");
  put(out_, "(1X,'/cshow {dup stringwidth pop -0.5 ','mul 0 rmoveto show} def')");
  put(out_, "(1X,'/Sfont {/fontsiz exch def /Symbol findfont ','fontsiz scalefont setfont} def')");
  put(out_, "(1X,'/Cfont {/fontsiz exch def /Courier findfont ','fontsiz scalefont setfont} def')");
  // The first block also defines symbolsiz, which the other four use. At 6 points, the hexagon
  // starts 3 points left of and about 5.2 above the current point, then draws six sides of 6
  // points, turning the frame by 60 degrees after each.
  if (symbols) {
    // Filled hexagon, pentagon, diamond, triangle and ellipse for 6-, 5-, 4-, 3- and
    // 2-fold axes, drawn about the current point.
    put(out_,
        "(1X,'/symbolsiz 6 def      % size of the symbol',/,1X,'/simbla {gsave symbolsiz -0.5 mul symbolsiz 30 cos mul ',/,'rmoveto currentpoint translate',/,5X,'6 {symbolsiz 0 lineto ','currentpoint translate -60 rotate} repeat',/,5X,'closepath fill grestore} def')");
    put(out_,
        "(1X,'/simblb {gsave symbolsiz 54 cos mul neg symbolsiz ','54 sin mul neg rmoveto ',/,5X,'currentpoint translate 0 0 moveto',/,5X,'5 {symbolsiz 32 sin mul 2 mul 0 lineto currentpoint ','translate 72 rotate} repeat',/,5X,'closepath fill grestore} def')");
    put(out_,
        "(1X,'/simblc {gsave currentpoint translate 0 0 moveto ','0 symbolsiz 30 cos mul moveto',/,5X,'symbolsiz 30 cos mul 0 lineto 0 symbolsiz neg 30 cos ','mul lineto symbolsiz neg 30 cos mul ',/,5X,'0 lineto closepath fill grestore} def')");
    put(out_,
        "(1X,'/simbld {gsave symbolsiz 30 cos mul neg dup 30 cos ','mul exch 30 sin mul rmoveto',/,5X,'currentpoint translate 0 0 moveto',/,5X,'3 {symbolsiz 30 cos mul 30 cos mul 2 mul 0 lineto ','currentpoint translate 120 rotate',/,5X,'} repeat closepath fill grestore} def')");
    put(out_,
        "(1X,'/simble {gsave 30 cos dup 0.4 mul exch scale ','currentpoint symbolsiz 0 rmoveto',/,5X,'symbolsiz 0.0 360.0 arc fill grestore} def')");
  }
  put(out_, "('%%EndProlog')");
}

// Supplies the count the header deferred with (atend). It counts pages ended by page(), so call it
// after the last one.
void PsCanvas::trailer() {
  put(out_, "('%%Trailer',/,'%%Pages: ',A,/,'%%EOF')", std::to_string(pages_));
}

std::ostream& PsCanvas::body() {
  if (document_ && !open_) {
    // The number serves as both page label and ordinal. As page() also writes through here, a page
    // without drawing still gets its comment.
    const std::string n = std::to_string(pages_ + 1);
    put(out_, "('%%Page: ',A,1X,A)", n, n);
    open_ = true;
  }
  return out_;
}

void PsCanvas::word(std::string_view w) { put(body(), "(1X,A)", w); }

// Only 5 selects five decimals; other values give four. The inch procedure multiplies by 72, so
// 1.5 becomes 108 points.
void PsCanvas::point(float x, float y, int decimals, std::string_view op) {
  if (decimals == 5)
    put(body(), "(1X,F10.5,' inch ',F10.5,' inch ',A)", x, y, op);
  else
    put(body(), "(1X,F10.4,' inch ',F10.4,' inch ',A)", x, y, op);
}

void PsCanvas::move(float x, float y, int decimals) {
  point(x, y, decimals, "moveto");
  if (svg_) svg_->move(x, y, decimals);
}
void PsCanvas::line(float x, float y, int decimals) {
  point(x, y, decimals, "lineto");
  if (svg_) svg_->line(x, y, decimals);
}
void PsCanvas::rmove(float dx, float dy) {
  put(body(), "(1X,F10.5,' ',F10.5,' ',A)", dx, dy, "rmoveto");
  if (svg_) svg_->rmove(dx, dy);
}
void PsCanvas::rline(float dx, float dy) {
  put(body(), "(1X,F10.5,' ',F10.5,' ',A)", dx, dy, "rlineto");
  if (svg_) svg_->rline(dx, dy);
}
void PsCanvas::close() {
  word("closepath");
  if (svg_) svg_->close();
}
void PsCanvas::stroke() {
  word("stroke");
  if (svg_) svg_->stroke();
}
// PostScript's currentpoint leaves x and y on the operand stack, and the moveto written by back()
// takes them off. Marks therefore nest, last in first out, and each needs its own back().
void PsCanvas::mark() {
  word("currentpoint");
  if (svg_) svg_->mark();
}
void PsCanvas::back() {
  word("moveto");
  if (svg_) svg_->back();
}

void PsCanvas::text(std::string_view s, Anchor a) {
  const std::string_view op = a == Anchor::kLeft     ? "show"
                              : a == Anchor::kCentre ? "cshow"
                                                     : "rshow";
  // Only the PostScript text is escaped; the SVG canvas gets the string as it came.
  put(body(), "(1X,'(',A,') ',A)", ps_string(s), op);
  if (svg_) svg_->text(s, a);
}

void PsCanvas::font(Font f, int size) {
  if (svg_) svg_->font(f, size);
  // The prolog has no procedure for this font, so the full font selection is written out each
  // time.
  if (f == Font::kBoldItalic) {
    word("/Times-BoldItalic findfont " + std::to_string(size) + " scalefont setfont");
    return;
  }
  const std::string_view name = f == Font::kText     ? " TRfont"
                                : f == Font::kSymbol ? " Sfont"
                                                     : " Cfont";
  word(std::to_string(size) + std::string(name));
}

void PsCanvas::pen(float width) {
  // PostScript gets the width to one decimal, 0.12 as 0.1, while the SVG canvas gets the full
  // value.
  word(number(width, 1) + " setlinewidth");
  if (svg_) svg_->pen(width);
}
void PsCanvas::dash(std::string_view pattern) {
  std::string w = "[";
  w += pattern;
  w += "] 0 setdash";
  word(w);
  if (svg_) svg_->dash(pattern);
}
void PsCanvas::line_type(int type) {
  if (svg_) svg_->line_type(type);
  // A type outside 1 to kMaxLin writes nothing, so the previous line style stays in force.
  if (type >= 1 && type <= kMaxLin) word(kLineTypes[type - 1]);
}
void PsCanvas::save() {
  word("gsave");
  if (svg_) svg_->save();
}
void PsCanvas::restore() {
  word("grestore");
  if (svg_) svg_->restore();
}
void PsCanvas::rotate(float degrees) {
  put(body(), "(1X,F7.2,' rotate')", degrees);
  if (svg_) svg_->rotate(degrees);
}

void PsCanvas::symbol(int fold) {
  if (svg_) svg_->symbol(fold);
  static constexpr std::string_view kNames[5] = {"simbla", "simblb", "simblc", "simbld", "simble"};
  // The names run from fold 6 down to 2: fold 6 takes index 0, simbla, and fold 2 index 4, simble.
  // Other folds write nothing.
  if (fold >= 2 && fold <= 6) word(kNames[6 - fold]);
}

void PsCanvas::peak(float x, float y, int number) {
  // In a graphics state of its own, so that the path, pen and font of the page stay;
  // the comment names the peak for anyone reading the file.
  put(body(), "('% peak ',A)", std::to_string(number));
  word("gsave 0.8 0.0 0.0 setrgbcolor 0.6 setlinewidth [] 0 setdash newpath");
  // The coordinates come first, so the line supplies arc with its centre, a radius of 3.5 points
  // and the angles 0 to 360.
  point(x, y, 4, "3.5 0 360 arc closepath stroke");
  // Stroking has emptied the path, so the point must be set again before the number is offset from
  // it.
  point(x, y, 4, "moveto 4.5 2.0 rmoveto 8 TRfont (" + std::to_string(number) + ") show");
  word("grestore");
  if (svg_) svg_->peak(x, y, number);
}

void PsCanvas::page() {
  // Draws a path still pending before the page goes out. This must precede the increment, because
  // body() numbers the page from pages_. As showpage resets line width and dash, the next page has
  // to set its own.
  word("stroke showpage");
  ++pages_;
  open_ = false;
  if (svg_) svg_->page();
}

}  // namespace zent
