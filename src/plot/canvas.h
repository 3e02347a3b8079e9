// The drawing calls through which every plot is drawn, and their PostScript form.
//
// Positions are in inches from the lower left corner of the page, relative moves and
// lines in points (1/72 inch). The routines that lay out a plot speak only to Canvas,
// so that another output format can stand beside PostScript.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/layout.h"

namespace zent {

enum class Font { kText, kSymbol, kFixed, kBoldItalic };  // Times, Symbol, Courier, bold
enum class Anchor { kLeft, kCentre, kRight };             // text start, middle or end

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Path: absolute move and line in inches (written with `decimals` decimals), relative
  // move and line in points, and the stroke that draws the path so far.
  virtual void move(float x, float y, int decimals = 4) = 0;
  virtual void line(float x, float y, int decimals = 4) = 0;
  virtual void rmove(float dx, float dy) = 0;
  virtual void rline(float dx, float dy) = 0;
  virtual void close() = 0;
  virtual void stroke() = 0;
  // Remembers the current point / moves back to the point remembered last.
  virtual void mark() = 0;
  virtual void back() = 0;
  // Text at the current point, anchored by its start, middle or end, in the font set.
  virtual void text(std::string_view s, Anchor a) = 0;
  virtual void font(Font f, int size) = 0;
  // Pen: line width in points, dash pattern "" (solid), "2", "4 1", "1 2".
  virtual void pen(float width) = 0;
  virtual void dash(std::string_view pattern) = 0;
  // Contour line type 1..7 (the groups of the contour levels).
  virtual void line_type(int type) = 0;
  // Graphics state: save, restore, and rotation of the frame by degrees about the
  // origin of the current frame.
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void rotate(float degrees) = 0;
  // A filled symbol at the current point for an axis of the given fold (6, 5, 4, 3, 2).
  virtual void symbol(int fold) = 0;
  // A listed peak at the page position (x, y) in inches of the unrotated page: a small
  // open circle about the point and the peak's number beside it, in a colour of its own
  // so that it stands apart from the contours. The current point and path are kept.
  virtual void peak(float x, float y, int number) = 0;
  // Ends the page.
  virtual void page() = 0;
  // False once a write has failed.
  virtual bool good() const = 0;
};

// Text as a PostScript string literal: backslash and both parentheses escaped, so that
// any title or file name (an unbalanced parenthesis included) stays one string.
std::string ps_string(std::string_view s);

// One record formatted by a layout, without its line end: the text of a label.
template <class... Args>
std::string form(std::string_view layout, const Args&... args) {
  std::vector<Value> v;
  detail::add_values(v, args...);
  std::string s = format_records(layout_of(layout), v);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The SVG files drawn beside a PostScript plot file, one per page: page 1 of "plot.ps"
// is "plot-1.svg"; a name without that extension gets "-1.svg" added.
std::string svg_name(std::string_view ps_name, int page);

// SVG: the same drawing for a browser. PostScript's graphics state (the rotation of
// the frame, the pen, the path, the remembered points) is followed call by call, and
// the finished paths, texts and symbols of each page are kept until `write_page`
// writes that page as a document of its own, cut to the drawing with a margin. Lines
// are drawn at least 0.5 px wide at the document's own size: a browser draws the
// PostScript hairlines of the net and the thin contours pale grey otherwise.
class SvgCanvas final : public Canvas {
 public:
  SvgCanvas();
  ~SvgCanvas() override;

  void move(float x, float y, int decimals = 4) override;
  void line(float x, float y, int decimals = 4) override;
  void rmove(float dx, float dy) override;
  void rline(float dx, float dy) override;
  void close() override;
  void stroke() override;
  void mark() override;
  void back() override;
  void text(std::string_view s, Anchor a) override;
  void font(Font f, int size) override;
  void pen(float width) override;
  void dash(std::string_view pattern) override;
  void line_type(int type) override;
  void save() override;
  void restore() override;
  void rotate(float degrees) override;
  void symbol(int fold) override;
  void peak(float x, float y, int number) override;
  void page() override;
  bool good() const override { return true; }

  // The pages drawn, a page left open at the end included, and page n (1-based) as a
  // document with a title line naming the program and the date.
  int pages() const;
  void write_page(std::ostream& out, int n, std::string_view title) const;

 private:
  struct State;
  struct Impl;
  Impl* impl_;
};

// PostScript: each call writes one line of the plot file, through the layout engine.
// The file follows the document structuring conventions, so that viewers and
// converters find its pages: a header with the bounding box of a letter page, the
// prolog, a page comment before each page and a trailer with the number of pages.
// Given the plot file's name, the same calls also draw its SVG files beside it.
class PsCanvas final : public Canvas {
 public:
  explicit PsCanvas(std::ostream& out) : out_(out) {}
  // The SVG files are written in `folder` when the plot file's name is relative to it
  // (empty: the current folder); their names as recorded stay beside ps_name.
  PsCanvas(std::ostream& out, std::string_view ps_name, std::filesystem::path folder = {});
  ~PsCanvas() override;
  // Writes the SVG files (once; the destructor does it otherwise); false when one
  // could not be written, whose name svg_file() then gives. True when there are none.
  bool finish_svg();
  const std::string& svg_file() const { return svg_file_; }
  // The SVG files written, one per page, in page order.
  const std::vector<std::string>& svg_files() const { return svg_files_; }

  // The file header and the procedure definitions every plot file starts with: the
  // creator and the date of the latest report page, inch, the fonts and the three text
  // anchors; with symbols, the five filled axis symbols.
  void prolog(std::string_view creator, std::string_view date, bool symbols);
  // The end of the document: the trailer with the number of pages drawn.
  void trailer();
  int pages() const { return pages_; }

  void move(float x, float y, int decimals = 4) override;
  void line(float x, float y, int decimals = 4) override;
  void rmove(float dx, float dy) override;
  void rline(float dx, float dy) override;
  void close() override;
  void stroke() override;
  void mark() override;
  void back() override;
  void text(std::string_view s, Anchor a) override;
  void font(Font f, int size) override;
  void pen(float width) override;
  void dash(std::string_view pattern) override;
  void line_type(int type) override;
  void save() override;
  void restore() override;
  void rotate(float degrees) override;
  void symbol(int fold) override;
  void peak(float x, float y, int number) override;
  void page() override;
  bool good() const override { return static_cast<bool>(out_); }

 private:
  // The stream of the page being drawn: in a document (one with a prolog) the first
  // line of a page is its page comment.
  std::ostream& body();
  void word(std::string_view w);
  void point(float x, float y, int decimals, std::string_view op);
  std::ostream& out_;
  std::string ps_name_;
  std::filesystem::path folder_;
  std::string svg_file_;
  std::vector<std::string> svg_files_;
  std::string title_;
  std::unique_ptr<SvgCanvas> svg_;
  int pages_ = 0;          // pages ended by showpage
  bool document_ = false;  // the prolog has been written
  bool open_ = false;      // a page comment has been written for the page being drawn
};

}  // namespace zent
