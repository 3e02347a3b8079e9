#include "plot/canvas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "results/test_map.h"

namespace zent {
namespace {

namespace fs = std::filesystem;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string svg_page(const SvgCanvas& svg, int n) {
  std::ostringstream out;
  svg.write_page(out, n, "ZENT, 5-Mar-26");
  return out.str();
}

TEST(SvgName, OneFilePerPage) {
  struct Case {
    const char* ps;
    int page;
    const char* svg;
  };
  const Case kCases[] = {
      {"plot.ps", 1, "plot-1.svg"},
      {"plot.ps", 12, "plot-12.svg"},
      {"PLOT.EPS", 2, "PLOT-2.svg"},
      {"plot", 1, "plot-1.svg"},
      {"a.b.ps", 3, "a.b-3.svg"},
      {"maps.d/euler", 1, "maps.d/euler-1.svg"},
      {"maps/euler.txt", 1, "maps/euler.txt-1.svg"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ps);
    EXPECT_EQ(svg_name(c.ps, c.page), c.svg);
  }
}

// The structuring comments: the header with the letter page's bounding box, the end
// of the prolog, a page comment before the first line of each page and the trailer
// with the count of pages; Ghostscript reads the file without a word.
TEST(PsCanvas, DocumentStructure) {
  std::ostringstream out;
  PsCanvas ps(out);
  ps.prolog("ZENT - V4.4 - 11/03", "  5-Mar-26 09:07:03", false);
  for (int page = 1; page <= 2; ++page) {
    ps.pen(0.5f);
    ps.move(1.0f, 1.0f);
    ps.line(2.0f, 2.0f);
    ps.stroke();
    ps.font(Font::kText, 10);
    ps.move(1.0f, 3.0f);
    ps.text("page", Anchor::kLeft);
    ps.page();
  }
  ps.trailer();
  EXPECT_EQ(ps.pages(), 2);
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n%%Creator:Program ZENT - V4.4 - 11/03, by Orvand.\n"
                       "%%CreationDate:  5-Mar-26 09:07:03.\n%%Pages: (atend)\n"
                       "%%BoundingBox: 0 0 612 792\n%%EndComments\n%%BeginProlog\n",
                       0),
            0u);
  const std::size_t prolog = text.find("%%EndProlog\n%%Page: 1 1\n 0.5 setlinewidth\n");
  const std::size_t first = text.find(" stroke showpage\n%%Page: 2 2\n 0.5 setlinewidth\n");
  ASSERT_NE(prolog, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(prolog, first);
  EXPECT_EQ(count(text, "%%Page: "), 2);
  const std::string tail = " stroke showpage\n%%Trailer\n%%Pages: 2\n%%EOF\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  ASSERT_EQ(std::system("command -v gs > /dev/null 2>&1"), 0)
      << "Ghostscript (gs) is needed to check the plots: apt-get install ghostscript";
  const fs::path file =
      fs::path(::testing::TempDir()) / ("zent_dsc_" + std::to_string(getpid()) + ".ps");
  testing::write_file(file.string(), text);
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" +
                              file.string() + "' > '" + file.string() + ".err' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testing::read_file(file.string() + ".err"), "");
  fs::remove(file);
  fs::remove(file.string() + ".err");
}

// A peak mark in both forms: a circle about the point and the number beside it, in a
// graphics state of its own; the path being built goes on unharmed.
TEST(Canvas, PeakMarkKeepsThePath) {
  std::ostringstream out;
  PsCanvas ps(out);
  SvgCanvas svg;
  for (Canvas* c : {static_cast<Canvas*>(&ps), static_cast<Canvas*>(&svg)}) {
    c->pen(0.5f);
    c->move(1.0f, 1.0f);
    c->peak(1.5f, 2.25f, 12);
    c->line(2.0f, 2.0f);
    c->stroke();
    c->page();
  }
  EXPECT_NE(out.str().find("     1.0000 inch     1.0000 inch moveto\n% peak 12\n"
                           " gsave 0.8 0.0 0.0 setrgbcolor 0.6 setlinewidth [] 0 setdash newpath\n"
                           "     1.5000 inch     2.2500 inch 3.5 0 360 arc closepath stroke\n"
                           "     1.5000 inch     2.2500 inch moveto 4.5 2.0 rmoveto 8 TRfont "
                           "(12) show\n grestore\n     2.0000 inch     2.0000 inch lineto\n"),
            std::string::npos)
      << out.str();
  const std::string page = svg_page(svg, 1);
  EXPECT_NE(page.find("<g class=\"peak\" data-peak=\"12\">\n<circle cx=\"108.00\" cy=\"630.00\" "
                      "r=\"3.50\" fill=\"none\" stroke=\"#cc0000\" stroke-width=\"0.60\"/>\n"
                      "<text x=\"112.50\" y=\"628.00\" font-family=\"Times, serif\" "
                      "font-size=\"8\" fill=\"#cc0000\">12</text>\n</g>\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<path d=\"M72.00 720.00 L144.00 648.00\""), std::string::npos) << page;
}

// Each page is a document of its own, its view the drawing and 18 points about it in
// whole points; hairlines are drawn half a browser pixel wide at that size, wider lines
// as they are; a page that draws nothing keeps the whole letter page.
TEST(SvgCanvas, PagesCutToTheirDrawing) {
  SvgCanvas svg;
  svg.pen(0.1f);
  svg.move(1.0f, 1.0f);  // (72, 720) in SVG's coordinates
  svg.line(2.0f, 2.0f);  // (144, 648)
  svg.stroke();
  svg.pen(1.0f);
  svg.move(2.0f, 2.0f);
  svg.line(2.0f, 3.0f);  // (144, 576)
  svg.stroke();
  svg.page();
  svg.page();
  svg.move(4.0f, 5.0f);
  svg.symbol(3);  // left open at the end: still a page
  EXPECT_EQ(svg.pages(), 3);

  const std::string one = svg_page(svg, 1);
  // x 72 - 0.19 .. 144 + 0.5, y 576 - 0.5 .. 720 + 0.19, and 18 points about it.
  EXPECT_NE(one.find(" width=\"110.00pt\" height=\"182.00pt\" viewBox=\"53.00 557.00 110.00 "
                     "182.00\">\n<title>ZENT, 5-Mar-26, page 1 of 3</title>\n"
                     "<rect x=\"53.00\" y=\"557.00\" width=\"110.00\" height=\"182.00\" "
                     "fill=\"white\"/>\n<g class=\"page\" data-page=\"1\">\n"),
            std::string::npos)
      << one;
  EXPECT_EQ(count(one, "stroke-width=\"0.38\""), 1);
  EXPECT_EQ(count(one, "stroke-width=\"1.00\""), 1);
  EXPECT_EQ(one.substr(one.size() - 12), "</g>\n</svg>\n");

  EXPECT_NE(svg_page(svg, 2).find(" viewBox=\"0.00 0.00 612.00 792.00\">"), std::string::npos);
  const std::string three = svg_page(svg, 3);
  EXPECT_NE(three.find(" viewBox=\"263.00 407.00 50.00 50.00\">"), std::string::npos) << three;
  EXPECT_NE(three.find("<g class=\"page\" data-page=\"3\">\n<polygon "), std::string::npos);
  EXPECT_EQ(svg_page(svg, 4), "");
}

// Text is kept inside the view whichever way the frame turns it, and keeps its blanks.
TEST(SvgCanvas, TextInsideTheView) {
  struct Case {
    float degrees;
    Anchor anchor;
    const char* view;
  };
  // 20 characters of 10 points, 12 ems wide, from 0.3 em below to 0.9 em above the
  // base line at (216, 432), then 18 points about it.
  const Case kCases[] = {
      {0.0f, Anchor::kLeft, "viewBox=\"198.00 405.00 156.00 48.00\""},
      {0.0f, Anchor::kCentre, "viewBox=\"138.00 405.00 156.00 48.00\""},
      {0.0f, Anchor::kRight, "viewBox=\"78.00 405.00 156.00 48.00\""},
      {90.0f, Anchor::kLeft, "viewBox=\"189.00 294.00 48.00 156.00\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.view);
    SvgCanvas svg;
    svg.font(Font::kText, 10);
    svg.move(3.0f, 5.0f);
    svg.save();
    svg.rotate(c.degrees);
    svg.text("12345678901234567890", c.anchor);
    svg.restore();
    svg.page();
    const std::string page = svg_page(svg, 1);
    EXPECT_NE(page.find(c.view), std::string::npos) << page;
    EXPECT_NE(page.find("<text xml:space=\"preserve\" x=\"216.00\" y=\"432.00\""),
              std::string::npos);
  }
}

}  // namespace
}  // namespace zent
