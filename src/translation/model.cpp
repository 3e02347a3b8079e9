#include "translation/model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "crystal/cell.h"
#include "crystal/spgtab.h"
#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "driver/core/tokenizer.h"
#include "fft/fft.h"
#include "reflections/expand.h"
#include "reflections/readers.h"
#include "translation/fft_run.h"
#include "translation/modelcif.h"

namespace zent {

namespace {

// Five-Gaussian form factors (four Gaussians and a constant) of the scattering types,
// tried from the last to the first so that "CA+?", "CL??" and "CU??" come before "C???".
struct TypeEntry {
  const char* pattern;
  float coef[9];  // a1, b1, a2, b2, a3, b3, a4, b4, c
};
// clang-format off
constexpr TypeEntry kTypes[kNtype] = {
    {"C???", {2.261f, 22.69f, 1.562f, 0.657f, 1.051f, 9.756f, 0.839f, 55.59f, 0.287f}},
    {"N???", {12.21f, 0.006f, 3.132f, 9.893f, 2.012f, 29.0f, 1.166f, 0.583f, -11.53f}},
    {"O???", {3.048f, 13.28f, 2.287f, 5.701f, 1.546f, 0.324f, 0.867f, 32.91f, 0.251f}},
    {"S???", {6.905f, 1.468f, 5.203f, 22.22f, 1.438f, 0.254f, 1.586f, 56.17f, 0.867f}},
    {"P???", {6.434f, 1.907f, 4.179f, 27.16f, 1.78f, 0.526f, 1.491f, 68.16f, 1.115f}},
    {"CA+?", {15.63f, -0.007f, 7.952f, 0.609f, 8.437f, 10.31f, 0.854f, 25.99f, -14.88f}},
    {"MG??", {3.499f, 2.168f, 3.838f, 4.754f, 1.328f, 0.185f, 0.85f, 10.14f, 0.485f}},
    {"F???", {3.632f, 5.278f, 3.51f, 14.74f, 1.261f, 0.442f, 0.941f, 47.34f, 0.653f}},
    {"CL??", {18.29f, 0.007f, 7.208f, 1.172f, 6.534f, 19.54f, 2.339f, 60.45f, -16.38f}},
    {"BR??", {17.17f, 2.206f, 6.334f, 19.33f, 5.575f, 0.287f, 3.727f, 58.15f, 3.178f}},
    {"I???", {20.23f, 4.358f, 19.0f, 0.382f, 7.807f, 29.52f, 2.887f, 84.93f, 4.071f}},
    {"FE??", {11.04f, 4.654f, 7.374f, 0.305f, 4.135f, 12.05f, 0.44f, 31.28f, 1.01f}},
    {"CU??", {11.82f, 3.375f, 7.112f, 0.244f, 5.781f, 7.988f, 1.145f, 19.9f, 1.144f}},
};
// clang-format on

void fill_type_table(Attype& at) {
  at.ntype = kNtype;
  for (int t = 0; t < kNtype; ++t) {
    at.tyname[t] = kTypes[t].pattern;
    for (int j = 0; j < 9; ++j) at.tycoef[t][j] = kTypes[t].coef[j];
  }
}

bool matches(std::string_view name, std::string_view pattern) {
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = i < name.size() ? name[i] : ' ';
    if (pattern[i] != '?' && pattern[i] != c) return false;
  }
  return true;
}

std::string upper_left(std::string s) {
  const int n = static_cast<int>(s.size());
  upcase(s, n);
  ljstfy(s, n);
  return s;
}

// The largest complex grid that fits the large work array.
constexpr long long kMaxFftGrid = 13680751;

}  // namespace

int scattering_type(std::string_view name) {
  for (int t = kNtype; t >= 1; --t)
    if (matches(name, kTypes[t - 1].pattern)) return t;
  return 0;
}

float form_factor(int t, float s) {
  const float* c = kTypes[t - 1].coef;
  const double s2 = static_cast<double>(s) * static_cast<double>(s);
  double f = static_cast<double>(c[8]);
  for (int j = 0; j < 4; ++j)
    f += static_cast<double>(c[2 * j]) * std::exp(-static_cast<double>(c[2 * j + 1]) * s2);
  return static_cast<float>(f);
}

namespace {

// Coordinates a PDB record's columns can hold: a value beyond them cannot be written
// back into the placed or refined model.
constexpr double kMaxCoordinate = 9999.999;

std::string trimmed(const std::string& t) {
  const std::size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// The model from its atom records, whichever form they were read from: the listing
// lines, the hydrogen, alternate-position and B rules, and the centring.
PdbCounts load_atoms(RunContext& run, const std::vector<ModelAtom>& atoms, std::string_view name) {
  PdbCounts seen;
  Atmdat& m = run.atmdat;
  m.natom = 0;
  m.atxyzb.clear();
  m.attyp.clear();
  m.atname.clear();
  m.atchn.clear();
  m.aticod.clear();
  nupage(run);
  put(run.prt(), "(/,5X,'Inputting model coordinates in PDB format --',/)");
  put(run.prt(), "(/,10X,'Input coordinate file name   -- ',A)", name);
  put(run.prt(), "(/,/,10X,'Listing of the first ',I3,' input atoms',/)", 20);
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (const ModelAtom& a : atoms) {
    ++seen.records;
    const std::string aname = a.name + "    ";
    // Hydrogens are recognised by the name as written: "H..." or " H..".
    if (aname[0] == 'H' || (aname[0] == ' ' && aname[1] == 'H')) {
      ++seen.hydrogens;
      continue;
    }
    // A coordinate or B that is not a number cannot be placed; skip it like a record
    // that does not convert.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) || !std::isfinite(a.b)) {
      ++seen.unplaced;
      continue;
    }
    if (std::fabs(a.x) > kMaxCoordinate || std::fabs(a.y) > kMaxCoordinate ||
        std::fabs(a.z) > kMaxCoordinate)
      fatal(
          run,
          "(/,' ATMINP> *Fatal* ','Atom ',A,' of residue ',A,1X,A,' in coordinate file ',A,' lies beyond +/-9999.999 A',/,' ATMINP> ','(',3E12.4,'): no coordinate column can hold it',/,' PROGRAM ABORT')",
          trimmed(a.name), trimmed(a.resn), trimmed(a.resnum), name, a.x, a.y, a.z);
    if (m.natom + 1 > kMaxAtm)
      fatal(
          run,
          "(/,' ATMINP> *Fatal* ','Number of atoms exceeded the ','maximum of',I6,/,' PROGRAM ABORT')",
          kMaxAtm);
    ++m.natom;
    std::array<Text<4>, 3> names;
    std::string an = upper_left(aname.substr(0, 4));
    if (a.alt != ' ') an[3] = a.alt;
    names[0] = an;
    names[1] = upper_left(a.resn);
    names[2] = upper_left(a.resnum);
    const auto x = static_cast<float>(a.x), y = static_cast<float>(a.y),
               z = static_cast<float>(a.z);
    float b = static_cast<float>(a.b);
    if (m.bover > 0.0f) b = m.bover;
    if (b <= 2.0f) b = m.bdefl;
    if (m.natom <= 20)
      put(run.prt(), "(10X,I3,3F10.4,2X,F6.2,2X,3A)", m.natom, x, y, z, b, names[0], names[1],
          names[2]);
    m.atxyzb.push_back({x, y, z, b});
    m.attyp.push_back(0);
    m.atname.push_back(names);
    m.atchn.push_back(a.chain);
    m.aticod.push_back(a.icode);
    sum[0] += x;
    sum[1] += y;
    sum[2] += z;
  }
  if (m.natom <= 0) return seen;
  put(run.prt(), "(/,/,10X,I5,' atoms read in for model')", m.natom);
  const auto n = static_cast<float>(m.natom);
  float centre[3];
  for (int c = 0; c < 3; ++c) centre[c] = sum[c] / n;
  put(run.prt(),
      "(/,/,10X,'Molecular center at ',3F12.4,/,/,10X,'The molecule will be translated to place the center ','at (0, 0, 0)')",
      std::span<const float>(centre, 3));
  for (auto& a : m.atxyzb)
    for (int c = 0; c < 3; ++c) a[static_cast<std::size_t>(c)] -= centre[c];
  return seen;
}

}  // namespace

PdbCounts read_pdb(RunContext& run, std::istream& in, std::string_view name) {
  static const Layout kRecord{"(A,2X,I5,1X,A,A,A,A,A,A,3X,3F8.3,2F6.2)"};
  // Records that no layout reads are skipped, but not without end: a file of noise (a
  // device, a binary file under a model's name) is not a model.
  constexpr long kMaxUnreadable = 100000;
  long unreadable = 0;
  RecordReader reader(in);
  std::vector<ModelAtom> atoms;
  for (;;) {
    std::string rec, aname, alt, resn, chain, resnum, icode;
    int serial = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, occ = 0.0f, b = 0.0f;
    Target t[] = {{rec, 4},   serial, {aname, 4}, {alt, 1}, {resn, 4}, {chain, 1}, {resnum, 4},
                  {icode, 1}, x,      y,          z,        occ,       b};
    const ReadStatus st = read_records(reader, kRecord, t);
    if (st == ReadStatus::kEnd) break;
    if (st == ReadStatus::kError) {
      if (reader.broken()) break;  // a line without end: nothing more to read
      if (++unreadable > kMaxUnreadable)
        fatal(
            run,
            "(/,' ATMINP> *Fatal* ','More than ',I7,' unreadable records in coordinate file ',A,/,' PROGRAM ABORT')",
            kMaxUnreadable, name);
      continue;
    }
    upcase(rec, 4);
    if (rec != "ATOM" && rec != "HETA") continue;
    ModelAtom a;
    a.name = aname;
    a.alt = alt[0];
    a.resn = resn;
    a.chain = chain[0];
    a.resnum = resnum;
    a.icode = icode[0];
    a.x = x;
    a.y = y;
    a.z = z;
    a.occ = occ;
    a.b = b;
    atoms.push_back(std::move(a));
  }
  return load_atoms(run, atoms, name);
}

namespace {

// Bytes that no text holds: a file of them is not a coordinate file of either form.
bool looks_binary(std::string_view text) {
  const std::string_view head = text.substr(0, 4096);
  return std::any_of(head.begin(), head.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0 || (u < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f');
  });
}

// Why a file gave no atom, from what the reader saw in it.
std::string why_no_atom(std::string_view text, const PdbCounts& seen) {
  if (seen.records == 0)
    return looks_binary(text) ? "not a model (binary data, no ATOM or HETATM records)"
                              : "no ATOM or HETATM records";
  if (seen.hydrogens == seen.records) return "only hydrogen atoms";
  return "no ATOM or HETATM record with coordinates that are numbers";
}

}  // namespace

namespace {

constexpr const char* kNoAtom =
    "(/,' ATMINP> *Fatal* ','No atom read from coordinate file ',A,' : ',A,/,' PROGRAM ABORT')";

[[noreturn]] void unreadable_model(RunContext& run, const InputFileError& e,
                                   const std::string& name) {
  if (e.kind == InputFileError::kOpen)
    fatal(
        run,
        "(' ATMINP> *Fatal* ','Error opening input atomic ','coordinate file ',A,/,' Program Abort')",
        name);
  if (e.kind == InputFileError::kRead)
    fatal(
        run,
        "(' ATMINP> *Fatal* ','Error reading input atomic ','coordinate file ',A,' : ',A,/,' Program Abort')",
        name, e.why);
  fatal(run, kNoAtom, name, "unreadable compression, " + e.why);
}

}  // namespace

void atminp(RunContext& run) {
  run.atmdat.natom = 0;
  const std::string name(run.pcrefi.modfil.trimmed());
  std::unique_ptr<std::istream> in;
  try {
    in = open_input(run_file(run, name));
  } catch (const InputFileError& e) {
    unreadable_model(run, e, name);
  }
  atminp(run, *in, name);
}

void atminp(RunContext& run, std::istream& in, const std::string& name) {
  run.atmdat.natom = 0;
  std::string text;
  try {
    text = read_stream(in);
  } catch (const InputFileError& e) {
    unreadable_model(run, e, name);
  }
  // An mmCIF file gives the fields of the PDB atom records directly, so that the same
  // rules apply to both.
  PdbCounts seen;
  if (is_mmcif_text(text)) {
    std::vector<ModelAtom> atoms;
    std::string why;
    if (!mmcif_atoms(text, atoms, why))
      fatal(
          run,
          "(' ATMINP> *Fatal* ','Error reading mmCIF atomic ','coordinate file ',A,' : ',A,/,' Program Abort')",
          name, why.substr(0, 200));
    seen = load_atoms(run, atoms, name);
  } else {
    std::istringstream pdb(text);
    seen = read_pdb(run, pdb, name);
  }
  // Without atoms every structure factor of the model is zero: nothing that follows
  // would mean anything.
  if (run.atmdat.natom <= 0) fatal(run, kNoAtom, name, why_no_atom(text, seen));
}

void atmfff(RunContext& run) {
  Atmdat& m = run.atmdat;
  fill_type_table(run.attype);
  if (m.natom <= 0) return;
  put(run.prt(), "(/,/,5X,'Assigning atomic scattering types to the model')");
  int count[kNtype + 1] = {};
  m.attyp.assign(static_cast<std::size_t>(m.natom), 0);
  for (int i = 0; i < m.natom; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    const int t = scattering_type(m.atname[ui][0].view());
    m.attyp[ui] = t;
    ++count[t];
    if (t == 0)
      put(run.log(),
          "(' ATMFFF> *Warning* ','Atom name <',A,'> is not in ','the atom type table',/,' ATMFFF> ','The atom will ','be ignored in the structure factor calculations')",
          m.atname[ui][0]);
  }
  put(run.prt(), "(/,10X,'Break-down of atoms into scattering types',/)");
  for (int t = 1; t <= kNtype; ++t) {
    if (count[t] == 0) continue;
    put(run.prt(), "(10X,'ATOM-type ',A,3X,9F8.3,3X,I5)", run.attype.tyname[t - 1],
        std::span<const float>(run.attype.tycoef[t - 1], 9), count[t]);
  }
  // Without a single typed atom the model has no density: every structure factor, and
  // every function made from them, would be zero.
  if (count[0] == m.natom)
    fatal(
        run,
        "(' ATMFFF> *Fatal* ','No atom of the model file ',A,' has a scattering type',/,' Program Abort')",
        run.pcrefi.modfil.trimmed());
}

bool read_search_model(RunContext& run, std::string_view who) {
  atminp(run);
  const Atmdat& m = run.atmdat;
  if (m.natom <= 0) return false;
  put(run.log(), "(' " + std::string(who) + "> ','Number of atoms in search model ',I5)", m.natom);
  atmfff(run);
  return true;
}

int read_b_for_model(RunContext& run, float cutoff) {
  bobsin(run, cutoff);
  const int nbig = run.bcryst.nbig;
  expanb(run);
  inifft(run);
  return nbig;
}

void inifft(RunContext& run) {
  std::array<int, 2> laue{0, 0};
  gtlaue(run, laue);
  Atmdat& m = run.atmdat;
  float binc = std::exp(run.acryst.reshig + 0.1f) / 2.0f + 2.0f;
  if (binc > 1000.0f) binc = 1000.0f;
  int p = run.cntrol.lgltf ? 40 : 30;

  // The largest index on each axis, from the range of the terms as read, widened where
  // the Laue symmetry exchanges axes, and from the expanded list itself, which is what
  // the grid must hold.
  const Acryst& a = run.acryst;
  int mm[3];
  for (int c = 0; c < 3; ++c) mm[c] = std::max(std::abs(a.hklmin[c]), std::abs(a.hklmax[c]));
  const int code = laue[1];
  if (code == 5 || code == 6 || code == 8 || code == 9 || code == 10) {
    const int x = std::max(mm[0], mm[1]);
    mm[0] = mm[1] = x;
  } else if (code >= 11) {
    const int x = std::max({mm[0], mm[1], mm[2]});
    mm[0] = mm[1] = mm[2] = x;
  }
  std::vector<BigTerm>& big = run.memory.bigb;
  const int nbig = std::min(run.bcryst.nbig, static_cast<int>(big.size()));
  for (int i = 0; i < nbig; ++i) {
    const BigTerm& t = big[static_cast<std::size_t>(i)];
    mm[0] = std::max(mm[0], std::abs(t.h));
    mm[1] = std::max(mm[1], std::abs(t.k));
    mm[2] = std::max(mm[2], std::abs(t.l));
  }

  int n[3];
  for (;;) {
    // More than 2m points, so that every index -m..m has its own slot of the
    // half-complex layout.
    for (int c = 0; c < 3; ++c) n[c] = fft_grid_size(mm[c], p, 2 * mm[c] + 2);
    if (static_cast<long long>(n[0]) * n[1] * n[2] <= kMaxFftGrid) break;
    if (p == 40) {
      p = 30;
    } else if (p == 30) {
      p = 25;
      binc += 10.0f;
    } else if (p == 25) {
      p = 21;
      binc += 10.0f;
    } else {
      fatal(run, "(' INIFFT> *Fatal* ','Program array size not big enough',/,' Program Abort')");
    }
  }
  m.binc = binc;
  Fft3do& g = run.fft3do;
  g.nxfft = n[0];
  g.nyfft = n[1];
  g.nzfft = n[2];
  g.mhfft = mm[0];
  g.mkfft = mm[1];
  g.mlfft = mm[2];
  put(run.log(), "(' INIFFT> ','Maximum reflection index ',3I4)", std::span<const int>(mm, 3));
  put(run.log(), "(' INIFFT> ','Number of grid points in the electron ','density map ',3I4)",
      std::span<const int>(n, 3));
  put(run.log(), "(' INIFFT> ','Atomic B values incremented by',F6.1,' for the FFT calculation')",
      binc);

  Memory& mem = run.memory;
  const auto un = static_cast<std::size_t>(nbig);
  mem.ixcplx.assign(un, 0);
  mem.ixhalf.assign(un, 0);
  mem.ixmate.assign(un, -1);
  mem.fscale.assign(un, 0.0f);
  const float vscale = run.celdim.volb / (static_cast<float>(n[0]) * static_cast<float>(n[1]) *
                                          static_cast<float>(n[2]));
  for (std::size_t i = 0; i < un; ++i) {
    BigTerm& t = big[i];
    if (t.h < 0) {  // Friedel mate: F(-h) = conj F(h)
      t.h = -t.h;
      t.k = -t.k;
      t.l = -t.l;
      t.phi = -t.phi;
    }
    const int k1 = t.k < 0 ? t.k + n[1] : t.k;
    const int l1 = t.l < 0 ? t.l + n[2] : t.l;
    mem.ixcplx[i] = 2 * (t.h + n[0] * (k1 + n[1] * l1)) + 1;
    mem.ixhalf[i] = n[0] * (k1 + n[1] * l1) + 2 * t.h + 1;
    if (t.h == 0) {
      const int k2 = (n[1] - k1) % n[1];
      const int l2 = (n[2] - l1) % n[2];
      mem.ixmate[i] = n[0] * (k2 + n[1] * l2) + 1;
    }
    float s = 0.0f;
    gtresl(run, t.h, t.k, t.l, s, 2);
    mem.fscale[i] = static_cast<float>(std::exp(static_cast<double>(binc * s / 4.0f))) * vscale;
  }
}

void gtrdst(const RunContext& run, const float d[3], float& s, int icrys) {
  s = metric_r2(run.celdim.dmetr[icrys - 1], d[0], d[1], d[2]);
}

AtomGaussians atom_gaussians(const RunContext& run, std::size_t i) {
  const Atmdat& m = run.atmdat;
  const float* coef = run.attype.tycoef[m.attyp[i] - 1];
  const float bat = std::max(0.0f, std::fmod(m.atxyzb[i][3], 1000.0f)) + m.binc;
  // The density of the atom is the transform of its form factor damped by exp(-B s^2):
  // one Gaussian per term.
  constexpr double kPi = 3.14159265358979323846;
  AtomGaussians g;
  for (int j = 0; j < 5; ++j) {
    const double bj =
        static_cast<double>(j < 4 ? coef[2 * j + 1] : 0.0f) + static_cast<double>(bat);
    const double amp = static_cast<double>(j < 4 ? coef[2 * j] : coef[8]);
    g.a[j] = static_cast<float>(amp * std::pow(4.0 * kPi / bj, 1.5));
    g.k[j] = static_cast<float>(4.0 * kPi * kPi / bj);
  }
  // The atom ends where its density first falls to zero or to 1/500 of its peak.
  const float rho0 = g.rho(0.0f);
  g.rcut = 30.0f;
  for (int s = 1; s <= 100; ++s) {
    const float r = 0.3f * static_cast<float>(s);
    const float v = g.rho(r * r);
    if (v <= 0.0f || rho0 / v > 500.0f) {
      g.rcut = r;
      break;
    }
  }
  return g;
}

std::vector<AtomGaussians> atom_gaussians(const RunContext& run) {
  const Atmdat& m = run.atmdat;
  const auto natom = static_cast<std::size_t>(std::max(m.natom, 0));
  std::vector<AtomGaussians> g(natom, AtomGaussians{{}, {}, 0.0f});
  // The first atom of each (type, B) evaluates (the threads share them out); the others
  // copy it.
  std::map<std::pair<int, std::uint32_t>, std::size_t> first;
  std::vector<std::size_t> from(natom, natom), leaders;
  for (std::size_t i = 0; i < natom; ++i) {
    if (m.attyp[i] < 1) continue;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &m.atxyzb[i][3], sizeof bits);
    const auto [it, fresh] = first.try_emplace({m.attyp[i], bits}, i);
    from[i] = it->second;
    if (fresh) leaders.push_back(i);
  }
  parallel_for(run_threads(run), leaders.size(),
               [&](std::size_t n) { g[leaders[n]] = atom_gaussians(run, leaders[n]); });
  for (std::size_t i = 0; i < natom; ++i)
    if (from[i] < natom && from[i] != i) g[i] = g[from[i]];
  return g;
}

namespace {

// exp(-kg (e + i h)^2) for the box offsets i = off .. off + len - 1 (off <= 0), into
// out[i - off]: from i = 0 outward, each value the last times a ratio that the
// constant exp(-2 kg h^2) carries along.
void quadratic_factors(double kg, double e, double h, int off, int len, double* out) {
  const int p0 = -off;
  const double v = std::exp(-kg * e * e);
  const double c = std::exp(-2.0 * kg * h * h);
  out[p0] = v;
  double w = v;
  double r = std::exp(-kg * (2.0 * e * h + h * h));
  for (int p = p0 + 1; p < len; ++p) {
    w *= r;
    out[p] = w;
    r *= c;
  }
  w = v;
  r = std::exp(-kg * (h * h - 2.0 * e * h));
  for (int p = p0 - 1; p >= 0; --p) {
    w *= r;
    out[p] = w;
    r *= c;
  }
}

// exp(-kappa (ea + i ha)(eb + j hb)) over the box offsets of two axes, into
// out[pa + lena pb]: the column i = 0 is geometric in j with ratio
// exp(-kappa ea hb), and the row j geometric in i with ratio
// nu_j = exp(-kappa ha (eb + j hb)), itself geometric in j with ratio exp(-kappa ha hb).
void cross_factors(double kappa, double ea, double ha, int offa, int lena, double eb, double hb,
                   int offb, int lenb, double* out) {
  const int a0 = -offa, b0 = -offb;
  const double mu = std::exp(-kappa * ea * hb), lambda = std::exp(-kappa * ha * hb);
  const double c0 = std::exp(-kappa * ea * eb), nu0 = std::exp(-kappa * ha * eb);
  auto row = [&](int pb, double c, double nu) {
    double* r = out + static_cast<std::ptrdiff_t>(pb) * lena;
    r[a0] = c;
    double w = c;
    for (int p = a0 + 1; p < lena; ++p) {
      w *= nu;
      r[p] = w;
    }
    const double down = 1.0 / nu;
    w = c;
    for (int p = a0 - 1; p >= 0; --p) {
      w *= down;
      r[p] = w;
    }
  };
  double c = c0, nu = nu0;
  for (int pb = b0; pb < lenb; ++pb) {
    row(pb, c, nu);
    c *= mu;
    nu *= lambda;
  }
  const double mu_down = 1.0 / mu, lambda_down = 1.0 / lambda;
  c = c0 * mu_down;
  nu = nu0 * lambda_down;
  for (int pb = b0 - 1; pb >= 0; --pb) {
    row(pb, c, nu);
    c *= mu_down;
    nu *= lambda_down;
  }
}

}  // namespace

void GaussianTables::build(const float g[6], const AtomGaussians& ag, const SphereBox& b,
                           const float x0[3]) {
  for (int c = 0; c < 6; ++c) g_[c] = static_cast<double>(g[c]);
  double kmax = 0.0;
  bool finite = true;
  for (int j = 0; j < 5; ++j) {
    k_[j] = static_cast<double>(ag.k[j]);
    finite = finite && std::isfinite(k_[j]);
    kmax = std::max(kmax, std::fabs(k_[j]));
  }
  double m[3];
  for (int c = 0; c < 3; ++c) {
    len_[c] = std::max(b.hi[c] - b.lo[c] + 1, 0);
    if (len_[c] == 0) return;
    // The grid point nearest the atom, by the rounding of the box's own centre.
    const int n = b.n[c];
    const int iv =
        std::clamp(nint(static_cast<double>(x0[c] * static_cast<float>(n))), b.lo[c], b.hi[c]);
    off_[c] = b.lo[c] - iv;
    h_[c] = 1.0 / static_cast<double>(n);
    e_[c] = static_cast<double>(iv) / static_cast<double>(n) - static_cast<double>(x0[c]);
    m[c] = std::max(std::fabs(e_[c] + off_[c] * h_[c]),
                    std::fabs(e_[c] + (off_[c] + len_[c] - 1) * h_[c]));
  }
  // The largest exponent any factor or partial product can reach over the box.
  const double bound = kmax * (std::fabs(g_[0]) * m[0] * m[0] + std::fabs(g_[1]) * m[1] * m[1] +
                               std::fabs(g_[2]) * m[2] * m[2] + std::fabs(g_[5]) * m[0] * m[1] +
                               std::fabs(g_[4]) * m[0] * m[2] + std::fabs(g_[3]) * m[1] * m[2]);
  direct_ = !finite || !(bound <= 600.0);
  if (direct_) return;
  const auto l0 = static_cast<std::size_t>(len_[0]), l1 = static_cast<std::size_t>(len_[1]),
             l2 = static_cast<std::size_t>(len_[2]);
  thread_local std::vector<double> xx, xy, xz, cxy, cyz;
  xx.resize(l0);
  xy.resize(l1);
  xz.resize(l2);
  cxy.resize(l0 * l1);
  cyz.resize(l1 * l2);
  for (std::size_t j = 0; j < 5; ++j) {
    const double k = k_[j];
    xy_[j].resize(l0 * l1);
    cxz_[j].resize(l0 * l2);
    ryz_[j].resize(l1 * l2);
    quadratic_factors(k * g_[0], e_[0], h_[0], off_[0], len_[0], xx.data());
    quadratic_factors(k * g_[1], e_[1], h_[1], off_[1], len_[1], xy.data());
    quadratic_factors(k * g_[2], e_[2], h_[2], off_[2], len_[2], xz.data());
    cross_factors(k * g_[5], e_[0], h_[0], off_[0], len_[0], e_[1], h_[1], off_[1], len_[1],
                  cxy.data());
    cross_factors(k * g_[4], e_[0], h_[0], off_[0], len_[0], e_[2], h_[2], off_[2], len_[2],
                  cxz_[j].data());
    cross_factors(k * g_[3], e_[1], h_[1], off_[1], len_[1], e_[2], h_[2], off_[2], len_[2],
                  cyz.data());
    // The factors of x and y, once per point of a plane, and of y and z alone, once per
    // row: at a point, ((X_x C_xy) C_xz) (X_y X_z C_yz).
    for (std::size_t iy = 0; iy < l1; ++iy)
      for (std::size_t i = 0; i < l0; ++i) xy_[j][i + l0 * iy] = xx[i] * cxy[i + l0 * iy];
    for (std::size_t iz = 0; iz < l2; ++iz)
      for (std::size_t iy = 0; iy < l1; ++iy)
        ryz_[j][iy + l1 * iz] = (xy[iy] * xz[iz]) * cyz[iy + l1 * iz];
  }
}

namespace {

// The density sum_j a_j exp(-k_j r^2) of one atom (x0 in the cell) added to the real parts
// of a full complex grid, the values of a plane formed together.
void add_atom_density(const RunContext& run, const float x0[3], const AtomGaussians& ag,
                      std::span<float> grid, ZSlab slab, const DensityPlanes& planes = {},
                      std::size_t atom = 0, const float* second = nullptr,
                      std::size_t slab_number = 0) {
  thread_local std::vector<float> v, v2;
  const float rcut2 = ag.rcut * ag.rcut;
  float* out = grid.data();
  for_each_gaussian_point(
      run, x0, ag,
      [&](const SphereBox::Plane& s) {
        const auto l0 = static_cast<std::size_t>(s.len0);
        const std::size_t p0 = l0 * static_cast<std::size_t>(s.yfirst);
        const std::size_t p1 = l0 * static_cast<std::size_t>(s.ylast + 1);
        if (v.size() < p1) v.resize(p1);
        float* pv = v.data();
        const double *e0 = s.e[0], *e1 = s.e[1], *e2 = s.e[2], *e3 = s.e[3], *e4 = s.e[4];
        const double z0 = s.ez[0], z1 = s.ez[1], z2 = s.ez[2], z3 = s.ez[3], z4 = s.ez[4];
        const float a0 = ag.a[0], a1 = ag.a[1], a2 = ag.a[2], a3 = ag.a[3], a4 = ag.a[4];
        if (planes) {
          if (v2.size() < p1) v2.resize(p1);
          float* pw = v2.data();
          const float b0 = second[0], b1 = second[1], b2 = second[2], b3 = second[3],
                      b4 = second[4];
          for (std::size_t p = p0; p < p1; ++p) {
            const float g0 = static_cast<float>(e0[p] * z0), g1 = static_cast<float>(e1[p] * z1),
                        g2 = static_cast<float>(e2[p] * z2), g3 = static_cast<float>(e3[p] * z3),
                        g4 = static_cast<float>(e4[p] * z4);
            float w = 0.0f, u = 0.0f;
            w += a0 * g0;
            u += b0 * g0;
            w += a1 * g1;
            u += b1 * g1;
            w += a2 * g2;
            u += b2 * g2;
            w += a3 * g3;
            u += b3 * g3;
            w += a4 * g4;
            u += b4 * g4;
            pv[p] = w;
            pw[p] = u;
          }
        } else {
          for (std::size_t p = p0; p < p1; ++p) {
            float w = 0.0f;
            w += a0 * static_cast<float>(e0[p] * z0);
            w += a1 * static_cast<float>(e1[p] * z1);
            w += a2 * static_cast<float>(e2[p] * z2);
            w += a3 * static_cast<float>(e3[p] * z3);
            w += a4 * static_cast<float>(e4[p] * z4);
            pv[p] = w;
          }
        }
        // A point outside the sphere adds +0, which leaves any value of the grid as it is
        // (the grid never holds -0: its sums start from +0), without a branch per point.
        for (int iy = s.yfirst; iy <= s.ylast; ++iy) {
          const std::size_t row = l0 * static_cast<std::size_t>(iy);
          const std::size_t at = s.oy[iy];
          const float* r2 = s.r2 + row;
          const float* w = pv + row;
          for (std::size_t i = 0; i < l0; ++i) {
            const std::uint32_t keep = r2[i] > rcut2 ? 0u : ~0u;
            out[2 * (at + s.wx[i])] +=
                std::bit_cast<float>(std::bit_cast<std::uint32_t>(w[i]) & keep);
          }
        }
        if (planes) planes(atom, s, v2.data(), slab_number);
      },
      slab);
}

}  // namespace

void atmrho(RunContext& run, int iatom, const float x[3], std::span<float> grid) {
  atmrho(run, iatom, x, grid, ZSlab{});
}

void model_density(RunContext& run, std::span<const std::array<float, 3>> x,
                   std::span<float> grid) {
  const std::vector<AtomGaussians> gauss = atom_gaussians(run);
  model_density(run, x, gauss, grid);
}

void model_density(RunContext& run, std::span<const std::array<float, 3>> x,
                   std::span<const AtomGaussians> gauss, std::span<float> grid) {
  model_density(run, x, gauss, grid, {}, DensityPlanes{});
}

void model_density(RunContext& run, std::span<const std::array<float, 3>> x,
                   std::span<const AtomGaussians> gauss, std::span<float> grid,
                   std::span<const std::array<float, 5>> second, const DensityPlanes& planes) {
  const int nz = run.fft3do.nzfft;
  const Atmdat& m = run.atmdat;
  // Each atom's position in the cell and its box once, then the slabs of planes, each
  // adding the atoms that reach it in atom order.
  struct Atom {
    bool used = false;
    float x0[3] = {};
    SphereBox box{};
  };
  // Kept from call to call (a density per evaluation); the threads reach it through the
  // reference to the caller's.
  thread_local std::vector<Atom> kept;
  std::vector<Atom>& atoms = kept;
  atoms.assign(x.size(), Atom{});
  double work = 0.0;  // the points of all boxes
  for (std::size_t i = 0; i < x.size(); ++i) {
    Atom& a = atoms[i];
    if (m.attyp[i] < 1) continue;
    bool finite = true;
    for (int c = 0; c < 3; ++c) finite = finite && std::isfinite(x[i][static_cast<std::size_t>(c)]);
    if (!finite) continue;
    for (int c = 0; c < 3; ++c) {
      const float v = x[i][static_cast<std::size_t>(c)];
      a.x0[c] = v - std::floor(v);
    }
    a.box = sphere_box(run, a.x0, gauss[i].rcut);
    a.used = true;
    double size = 1.0;
    for (int c = 0; c < 3; ++c)
      size *= static_cast<double>(std::max(a.box.hi[c] - a.box.lo[c] + 1, 0));
    work += size;
  }
  // A thread started costs about as much as the density of this many points of boxes: no
  // more slabs than the work pays for.
  constexpr double kPointsPerThread = 40000.0;
  const int threads = std::clamp(static_cast<int>(work / kPointsPerThread), 1,
                                 std::min(job_threads(run), std::max(nz, 1)));
  // The slabs: runs of planes with about the same work each (the points of the atoms'
  // boxes in their planes), since a compact model leaves planes of the cell empty.
  std::vector<int> cut(static_cast<std::size_t>(threads) + 1, nz);
  cut[0] = 0;
  if (threads > 1) {
    std::vector<double> load(static_cast<std::size_t>(nz), 0.0);
    double total = 0.0;
    for (const Atom& a : atoms) {
      if (!a.used) continue;
      const double area = static_cast<double>(std::max(a.box.hi[0] - a.box.lo[0] + 1, 0)) *
                          static_cast<double>(std::max(a.box.hi[1] - a.box.lo[1] + 1, 0));
      const int hi = std::min(a.box.hi[2], a.box.lo[2] + nz - 1);
      for (int iz = a.box.lo[2]; iz <= hi; ++iz) {
        load[static_cast<std::size_t>(wrap_index(iz, nz))] += area;
        total += area;
      }
    }
    double acc = 0.0;
    std::size_t k = 1;
    for (int z = 0; z < nz && k < cut.size() - 1; ++z) {
      acc += load[static_cast<std::size_t>(z)];
      while (k < cut.size() - 1 && acc >= total * static_cast<double>(k) / threads)
        cut[k++] = z + 1;
    }
  }
  parallel_for(threads, static_cast<std::size_t>(threads), [&](std::size_t t) {
    const ZSlab slab{cut[t], cut[t + 1]};
    if (slab.lo >= slab.hi) return;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      const Atom& a = atoms[i];
      if (!a.used) continue;
      // The planes of the atom's box, wrapped: none in the slab, nothing to add.
      const int lo = a.box.lo[2], hi = a.box.hi[2];
      bool meets = hi - lo + 1 >= nz;
      for (int iz = lo; !meets && iz <= hi; ++iz) {
        const int w = wrap_index(iz, nz);
        meets = w >= slab.lo && w < slab.hi;
      }
      if (!meets) continue;
      add_atom_density(run, a.x0, gauss[i], grid, slab, planes, i,
                       planes ? second[i].data() : nullptr, t);
    }
  });
}

void atmrho(const RunContext& run, int iatom, const float x[3], std::span<float> grid, ZSlab slab) {
  const Atmdat& m = run.atmdat;
  const auto ia = static_cast<std::size_t>(iatom - 1);
  const int t = m.attyp[ia];
  if (t < 1) return;
  // Every coordinate must be a number; the density is periodic, so the position is
  // taken into the cell first, which keeps every grid index small.
  for (int c = 0; c < 3; ++c)
    if (!std::isfinite(x[c])) return;
  float x0[3];
  for (int c = 0; c < 3; ++c) x0[c] = x[c] - std::floor(x[c]);

  add_atom_density(run, x0, atom_gaussians(run, ia), grid, slab);
}

void model_fc(RunContext& run, const float w[3][3], const float shift[3], std::vector<float>& grid,
              std::vector<std::complex<float>>& fc, std::span<const AtomGaussians> gauss) {
  const Fft3do& g = run.fft3do;
  const std::size_t npt = static_cast<std::size_t>(g.nxfft) * static_cast<std::size_t>(g.nyfft) *
                          static_cast<std::size_t>(g.nzfft);
  grid.assign(2 * npt, 0.0f);
  const Atmdat& m = run.atmdat;
  std::vector<std::array<float, 3>> placed(static_cast<std::size_t>(std::max(m.natom, 0)));
  for (int i = 0; i < m.natom; ++i) {
    const auto& a = m.atxyzb[static_cast<std::size_t>(i)];
    float* f = placed[static_cast<std::size_t>(i)].data();
    for (int r = 0; r < 3; ++r) f[r] = w[r][0] * a[0] + w[r][1] * a[1] + w[r][2] * a[2] + shift[r];
  }
  if (gauss.size() == placed.size()) {
    model_density(run, placed, gauss, grid);
  } else {
    model_density(run, placed, grid);
  }
  fft3di(run, grid, true);
  const Memory& mem = run.memory;
  const std::size_t nbig = mem.ixcplx.size();
  fc.resize(nbig);
  for (std::size_t i = 0; i < nbig; ++i) {
    const auto at = static_cast<std::size_t>(mem.ixcplx[i] - 1);
    // The transform has the negative exponent; its conjugate is F with the positive one.
    fc[i] = {grid[at] * mem.fscale[i], -grid[at + 1] * mem.fscale[i]};
  }
}

}  // namespace zent
