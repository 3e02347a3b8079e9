#include "translation/tserch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/cell.h"
#include "driver/core/file_names.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "geometry/matrix.h"
#include "reflections/exptab.h"
#include "reflections/packing.h"
#include "rotation/gfunc.h"
#include "rotation/kernels.h"
#include "rotation/search.h"
#include "translation/chkfft.h"
#include "translation/refsum.h"

namespace zent {

namespace {

// Views the matrix as one run of nine values, row by row, so that a single format item can print
// it.
std::span<const float> elements(const Mat3& m) { return {&m[0][0], 9}; }

// The layout of a message of a type: its opening ("(" or "(/,"), the prefix
// " TFUNCn> " and the rest, appended in turn.
std::string message(std::string_view open, int type, std::string_view rest) {
  std::string layout(open);
  layout += "' TFUNC";
  layout += std::to_string(type);
  layout += "> ";
  layout += rest;
  return layout;
}

// A matrix that a list can hold.
struct Matrix {
  Mat3 m;
};

// The settings of one search: its type, the translation element t (fractional, type 2)
// and the position x1 of the first molecule times 360 (type 3).
struct Search {
  int type = 1;
  float t[3] = {0.0f, 0.0f, 0.0f};
  float x1[3] = {0.0f, 0.0f, 0.0f};
};

// Of k and -k exactly one is in the lower half, except for the origin, which is in neither. The
// last index decides first: (-1,0,2) is upper, (-1,0,0) is lower.
bool lower_half(const int k[3]) {
  return k[2] < 0 || (k[2] == 0 && (k[1] < 0 || (k[1] == 0 && k[0] < 0)));
}

// One contribution of a pair of reflections: its packed index K (0 for an index that
// cannot be packed, whose K waits in Block::unpacked) and its value.
struct Pair {
  int packed;
  float re;
  float im;
};

// The pairs of a run of consecutive large terms, in the order of the terms and, for
// each term, of its box; on cache lines of its own, as the threads fill neighbouring
// blocks at once.
struct alignas(64) Block {
  std::vector<Pair> pairs;
  std::vector<std::array<int, 3>> unpacked;
};

// The packed index of K, as the run's packing forms it, or false where that would stop
// the run (an index that does not fit).
bool packable(const int k[3], int& packed) {
  int h = k[0], kk = k[1], l = k[2];
  if (l < 0) {
    h = -h;
    kk = -kk;
    l = -l;
  }
  if (h < -kMaxH || h > kMaxH || kk < -kMaxK || kk > kMaxK) return false;
  const long long p = static_cast<long long>(h + kMaxH) +
                      kPackRow * static_cast<long long>(kk + kMaxK) +
                      static_cast<long long>(kPackPlane) * l;
  if (p <= 0 || p > 2147483647LL) return false;
  packed = static_cast<int>(p);
  return true;
}

// The pairs of the large terms first .. last - 1 against the box of A's lattice points
// around -H W. Reads the run only (gtdist of crystal A changes nothing), so that
// blocks of terms can be done on many threads.
void block_pairs(RunContext& run, const Search& s, const Mat3& w, std::size_t first,
                 std::size_t last, Block& out) {
  const int* box = run.slimtz.boxsiz;
  const float twopi_r = twopi_single() * run.slimtz.radint;
  out.pairs.clear();
  out.pairs.reserve(
      (last - first) *
      static_cast<std::size_t>(std::max(box[0], 0) * std::max(box[1], 0) * std::max(box[2], 0)));
  out.unpacked.clear();
  for (std::size_t n = first; n < last; ++n) {
    const BigTerm& b = run.memory.bigb[n];
    const int h[3] = {b.h, b.k, b.l};
    float hr[3];
    int hc[3];
    for (int c = 0; c < 3; ++c) {
      const float v = static_cast<float>(b.h) * w[0][c] + static_cast<float>(b.k) * w[1][c] +
                      static_cast<float>(b.l) * w[2][c];
      hr[c] = -v;
      hc[c] = -nint(static_cast<double>(v));
    }
    const float ht = static_cast<float>(h[0]) * s.t[0] + static_cast<float>(h[1]) * s.t[1] +
                     static_cast<float>(h[2]) * s.t[2];
    for (int j1 = 1; j1 <= box[0]; ++j1)
      for (int j2 = 1; j2 <= box[1]; ++j2)
        for (int j3 = 1; j3 <= box[2]; ++j3) {
          const int p[3] = {hc[0] + j1 - box[0] / 2 - 1, hc[1] + j2 - box[1] / 2 - 1,
                            hc[2] + j3 - box[2] / 2 - 1};
          // Outside crystal A's table the value reads as 0: such a point adds nothing.
          float ia = 0.0f, pha = 0.0f;
          ckchkl(run, p[0], p[1], p[2], ia, pha);
          if (ia == 0.0f) continue;
          float d2 = 0.0f;
          gtdist(run, hr[0] - static_cast<float>(p[0]), hr[1] - static_cast<float>(p[1]),
                 hr[2] - static_cast<float>(p[2]), d2, 1);
          const float x = twopi_r * std::sqrt(d2);
          const float g = x < 0.01f ? 1.0f : gfun(x);
          const float value = b.f * ia * g;
          int k[3];
          float theta = 0.0f;
          if (s.type == 1) {
            for (int c = 0; c < 3; ++c) k[c] = p[c] - h[c];
          } else if (s.type == 2) {
            for (int c = 0; c < 3; ++c) k[c] = h[c] + p[c];
            theta = pha + b.phi - 360.0f * ht;
          } else {
            for (int c = 0; c < 3; ++c) k[c] = h[c];
            theta = pha + b.phi -
                    (static_cast<float>(p[0]) * s.x1[0] + static_cast<float>(p[1]) * s.x1[1] +
                     static_cast<float>(p[2]) * s.x1[2]);
          }
          theta = std::fmod(theta, 360.0f);
          if (theta < 0.0f) theta += 360.0f;
          if (lower_half(k)) {
            for (int& c : k) c = -c;
            theta = 360.0f - theta;
          }
          int packed = 0;
          if (!packable(k, packed)) {
            packed = 0;
            out.unpacked.push_back({k[0], k[1], k[2]});
          }
          float re = value, im = 0.0f;
          if (s.type > 1) {
            const double rad = static_cast<double>(theta) * std::acos(-1.0) / 180.0;
            re = value * static_cast<float>(std::cos(rad));
            im = value * static_cast<float>(std::sin(rad));
          }
          out.pairs.push_back(Pair{packed, re, im});
        }
  }
}

// Large terms per block: some 50 microseconds of work, small enough to share out evenly
// (the weak terms at the end of the list find fewer lattice points of A). The pairs of
// the blocks done together take at most some 64 MB.
constexpr std::size_t kTermsPerBlock = 16;
constexpr std::size_t kRoundBytes = std::size_t{64} << 20;

// Why the sums stopped: an index that cannot be packed, or one index more than the list
// holds.
struct Stop {
  enum Reason { kNone, kUnpacked, kFull } reason = kNone;
  std::array<int, 3> k = {0, 0, 0};
};

// Sums the pairs of a block into the list in their order; false when they stop it.
bool sum_block(const Block& b, CoefficientSums& sums, Stop& stop) {
  std::size_t next = 0;
  for (const Pair& e : b.pairs) {
    if (e.packed == 0) {
      stop = {Stop::kUnpacked, b.unpacked[next++]};
      return false;
    }
    if (!sums.add(e.packed, e.re, e.im)) {
      stop.reason = Stop::kFull;
      return false;
    }
  }
  return true;
}

// The pairs of one matrix W: every large term H of B against the box of A's lattice
// points around -H W. Blocks of terms are made on the run's threads and summed into the
// list in the order of the terms, each as soon as it is next in line, by the thread that
// finds it so, while later blocks are still being made: every sum, the count of saved
// entries and the point where the list overflows are those of one thread.
void add_pairs(RunContext& run, const Search& s, const Mat3& w, CoefficientSums& sums,
               int threads) {
  const std::size_t nbig =
      std::min(static_cast<std::size_t>(std::max(run.bcryst.nbig, 0)), run.memory.bigb.size());
  const std::size_t nblocks = (nbig + kTermsPerBlock - 1) / kTermsPerBlock;
  const int* box = run.slimtz.boxsiz;
  const std::size_t per_block =
      kTermsPerBlock * sizeof(Pair) *
      static_cast<std::size_t>(std::max(box[0], 1) * std::max(box[1], 1) * std::max(box[2], 1));
  const std::size_t per_round = std::max<std::size_t>(1, kRoundBytes / per_block);
  std::vector<Block> blocks(std::min(nblocks, per_round));
  std::vector<std::atomic<bool>> ready(blocks.size());
  std::atomic<bool> summing{false}, stopped{false};
  std::atomic<std::size_t> done{0};  // blocks of the round summed
  Stop stop;
  for (std::size_t b0 = 0; b0 < nblocks && !stopped; b0 += per_round) {
    const std::size_t count = std::min(per_round, nblocks - b0);
    for (std::size_t q = 0; q < count; ++q) ready[q] = false;
    done = 0;
    // The blocks that are next in line, in turn, until one stops the sums.
    auto sum_ready = [&] {
      for (std::size_t d = done; d < count && ready[d]; d = ++done) {
        if (!sum_block(blocks[d], sums, stop)) {
          stopped = true;
          return;
        }
        blocks[d] = Block{};
      }
    };
    parallel_for(threads, count, [&](std::size_t q) {
      const std::size_t first = (b0 + q) * kTermsPerBlock;
      block_pairs(run, s, w, first, std::min(nbig, first + kTermsPerBlock), blocks[q]);
      ready[q] = true;
      // One thread sums at a time; one that finds the summing taken leaves its block to
      // that thread, which looks again for a block in line after letting go.
      while (!stopped && !summing.exchange(true)) {
        sum_ready();
        summing = false;
        const std::size_t d = done;
        if (stopped || d >= count || !ready[d]) break;
      }
    });
    if (!stopped) sum_ready();  // nothing is left: every block found its summing thread
  }
  if (stop.reason == Stop::kUnpacked) {
    int packed = 0;
    pakhkl(run, stop.k.data(), packed);  // stops the run: the index does not fit
  }
  if (stop.reason != Stop::kNone)
    fatal(run, message("(/,", s.type,
                       "*Fatal* ','Number of reflections exceeds ','MAXREF',/,' PROGRAM ABORT')"));
}

// The records of a run of entries of the merged list: their lines of the file, the
// entries written (scaled) and the range of their indices.
struct Records {
  std::string text;
  std::vector<TfCoef> kept;
  int lo[3] = {9999, 9999, 9999};
  int hi[3] = {-9999, -9999, -9999};
};

// The records of `list`, scaled: the zero coefficients and (0, 0, 0) are left out.
void make_records(const Search& s, std::span<const TfCoef> list, float scale, Records& out) {
  static const Layout kRecord{"(3I4,2F8.2)"};
  std::ostringstream text;
  for (const TfCoef& e : list) {
    const float re = scale * e.re;
    const float im = s.type == 1 ? 0.0f : scale * e.im;
    float amplitude = 0.0f, phase = 0.0f;
    if (s.type == 1) {
      if (re == 0.0f) continue;
      amplitude = std::fabs(re);
      phase = re > 0.0f ? 0.0f : 180.0f;
    } else {
      const float a2 = re * re + im * im;
      if (!(a2 > 0.0f)) continue;
      amplitude = std::sqrt(a2);
      phase = static_cast<float>(std::atan2(static_cast<double>(im), static_cast<double>(re)) *
                                 180.0 / std::acos(-1.0));
      if (phase < 0.0f) phase += 360.0f;
    }
    int k[3];
    unpack_hkl(e.packed, k);
    if (k[0] == 0 && k[1] == 0 && k[2] == 0) continue;
    put(text, kRecord, k[0], k[1], k[2], amplitude, phase);
    for (int c = 0; c < 3; ++c) {
      out.lo[c] = std::min(out.lo[c], k[c]);
      out.hi[c] = std::max(out.hi[c], k[c]);
    }
    out.kept.push_back(TfCoef{e.packed, re, im});
  }
  out.text = std::move(text).str();
}

// Writes the scaled coefficients of the merged list to the file of the type and keeps
// those written, scaled, in `kept`. Crystal A's index range becomes theirs. The lines
// are made in runs of entries on the run's threads and written in order.
void write_file(RunContext& run, const Search& s, const std::vector<TfCoef>& list, float scale,
                std::vector<TfCoef>& kept) {
  const std::string name = tfun_file(s.type);
  check_output_name(run, name, "TFUN");
  std::ofstream out(run_file(run, name));
  if (!out)
    fatal(run,
          message("(/,", s.type,
                  "*Fatal* ','Cannot open the coefficient file ',A,/,' PROGRAM ABORT')"),
          name);
  Acryst& a = run.acryst;
  for (int c = 0; c < 3; ++c) {
    a.hklmin[c] = 9999;
    a.hklmax[c] = s.type == 1 ? -999 : -9999;
  }
  constexpr std::size_t kEntriesPerRun = 4096;
  std::vector<Records> runs((list.size() + kEntriesPerRun - 1) / kEntriesPerRun);
  parallel_for(job_threads(run), runs.size(), [&](std::size_t r) {
    const std::size_t first = r * kEntriesPerRun;
    make_records(
        s,
        std::span<const TfCoef>(list).subspan(first, std::min(kEntriesPerRun, list.size() - first)),
        scale, runs[r]);
  });
  kept.clear();
  for (const Records& r : runs) {
    out << r.text;
    for (int c = 0; c < 3; ++c) {
      a.hklmin[c] = std::min(a.hklmin[c], r.lo[c]);
      a.hklmax[c] = std::max(a.hklmax[c], r.hi[c]);
    }
    kept.insert(kept.end(), r.kept.begin(), r.kept.end());
  }
  out.close();
  if (!out)
    fatal(run,
          message("(/,", s.type,
                  "*Fatal* ','Error writing the coefficient file ',A,/,' PROGRAM ABORT')"),
          name);
}

// The coefficient list of a search, its file and its map.
bool tfunc(RunContext& run, const Search& s, const std::vector<Matrix>& matrices) {
  if (s.type == 1)
    put(run.prt(), "(/,/,5X,'Searching for Translation Element along the ','Local Symmetry Axis')");
  else
    put(run.prt(), "(/,/,5X,'Searching for the Location of the ','Local Symmetry Axis')");
  Tfuncn& tf = run.tfuncn;
  tf.ntfref = 0;
  CoefficientSums sums(static_cast<std::size_t>(kMaxRef));
  const int threads = job_threads(run);
  for (const Matrix& w : matrices) add_pairs(run, s, w.m, sums, threads);
  tf.ntfref = static_cast<int>(sums.saved());
  if (tf.ntfref == 0) {
    put(run.log(), message("(", s.type, "*Warning* ','No usable reflection found')"));
    return false;
  }
  put(run.log(), message("(", s.type, "','Number of reflections saved ',I6)"), tf.ntfref);
  const std::vector<TfCoef> list = sums.merged();
  tf.ntfref = static_cast<int>(list.size());

  float mx = 0.0f;
  for (const TfCoef& e : list)
    mx = std::max(mx, s.type == 1 ? std::fabs(e.re) : std::sqrt(e.re * e.re + e.im * e.im));
  if (!(mx > 0.0f)) {
    put(run.log(), message("(", s.type, "*Warning* ','Maximum coefficient less than 0')"));
    return false;
  }
  const float scale = (s.type == 3 ? 1500.0f : 1400.0f) / mx;
  if (s.type == 1)
    put(run.prt(), "(10X,'Scale factor to make maximum coefficient ','1400 -- ',F15.5)", scale);
  else if (s.type == 2)
    put(run.prt(), "(/,10X,'Scale factor to make the maximum coefficient ','1400 -- ',F15.5)",
        scale);
  else
    put(run.prt(), "(/,10X,'Scale factor to make the maximum coefficient ','1500 -- ',F15.5)",
        scale);

  std::vector<TfCoef> kept;
  write_file(run, s, list, scale, kept);
  tf.ntfref = static_cast<int>(kept.size());
  run.results.tfun = TfunRecord{static_cast<long long>(sums.saved()),
                                static_cast<long long>(kept.size()), scale, tfun_file(s.type)};
  const Acryst& a = run.acryst;
  put(run.prt(), "(/,/,10X,I6,' reflections are written to file : ',A)", tf.ntfref,
      tfun_file(s.type));
  put(run.prt(),
      "(/,10X,'The file contains h, k, l, F, Phi in format ','(3i4, 2f8.2).',/,10X,'The reflections should be ','input to a Fourier summation program, the calculation ','should be done in P1')");
  put(run.prt(), "(/,10X,'Minimum and Maximum Indices : ',3I4,2X,3I4)",
      std::span<const int>(a.hklmin, 3), std::span<const int>(a.hklmax, 3));
  return chkfft(run, kept);
}

}  // namespace

std::string tfun_file(int type) { return "tfun" + std::to_string(type) + ".dat"; }

bool tserch(RunContext& run) {
  const Tfuncn& tf = run.tfuncn;
  // t and x1 start at zero and are filled only for the type that uses them, so add_pairs can
  // compute ht for every type.
  Search s;
  s.type = tf.ntfun;
  // TFUN with a type other than 1, 2 or 3 switches the job on without choosing a
  // search: stop rather than end as if a search had been made.
  if (s.type < 1 || s.type > 3)
    fatal(run,
          "(/,' TSERCH> *Fatal* ','TFUN needs a search type of 1, 2 or 3',/,' PROGRAM ABORT')");
  const Angtyp& at = run.angtyp;
  Mat3 c;
  search_rotation(run, "TSERCH", tf.tfang[0], tf.tfang[1], tf.tfang[2], c);
  const bool polar = at.santyp.view() == "P";
  const int nlocal = run.loksym.nlocal;
  // Only type 2 goes through the local operators one by one; types 1 and 3 use the single rotation
  // C however many operators there are.
  const bool operators = s.type == 2 && nlocal > 1;

  if (s.type == 2 && !operators) {
    // The translation element tau along the axis of C, in fractions of B's cell.
    float a[3] = {0.0f, 0.0f, 0.0f};
    // The polar angles are taken from the matrix itself, so the axis is found in the same way
    // whichever convention the input angles used.
    extract_angles('P', "XZK", c, a, &run);
    const double rad = std::acos(-1.0) / 180.0;
    const double phi = static_cast<double>(a[0]) * rad, psi = static_cast<double>(a[1]) * rad;
    const float tau = tf.tfpar[0];
    // Spherical coordinates of length tau, with psi measured from z and phi from x: psi = 0 puts
    // the whole shift on z, psi = 90 with phi = 0 puts it on x. matvec then turns this vector into
    // fractions of the cell.
    const float l[3] = {tau * static_cast<float>(std::sin(psi) * std::cos(phi)),
                        tau * static_cast<float>(std::sin(psi) * std::sin(phi)),
                        tau * static_cast<float>(std::cos(psi))};
    matvec(run.miscel.bdeort, l, s.t);
  } else if (operators) {
    // Each local operator has its own axis; for a closed point group the operators'
    // axes meet in one point and carry no translation along them.
    put(run.log(),
        "(' TSERCH> ','More than one local operator: the translation element ','is taken as 0 (a closed point group)')");
  }
  // For type 3 tfpar holds three fractional coordinates, while type 2 reads its first element as a
  // length along the axis.
  if (s.type == 3)
    for (int k = 0; k < 3; ++k) s.x1[k] = 360.0f * tf.tfpar[k];

  // W = U_B C U_A, cleaned: C taken into the frames of the two crystals.
  std::vector<Matrix> matrices;
  // With several operators w receives a plain copy of C and serves only the printed report; the
  // search itself reads the matrices in the list.
  Mat3 w;
  if (operators) {
    // W_n = U_B C T_n C^T U_A for every operator but the identity.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) w[a][b] = c[a][b];
    Mat3 ct;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) ct[a][b] = c[b][a];
    // Operator n is stored at n - 1, and the loop starts at 2 because the first is the identity.
    // Three operators therefore give two matrices.
    for (int n = 2; n <= nlocal; ++n) {
      Mat3 t1, t2;
      // The transpose of a rotation is its inverse, so C T C^T is the same local rotation with its
      // axis turned by C.
      matmpy(c, run.loksym.rotmat[n - 1], t1);
      matmpy(t1, ct, t2);
      kernel_matrix(run, t2, matrices.emplace_back().m);
    }
  } else {
    // Here w is the matrix used in the search as well as the one printed below.
    kernel_matrix(run, c, w);
    matcpy(w, matrices.emplace_back().m);
  }

  nupage(run);
  put(run.prt(), "(5X,'Translation Search along Local Symmetry Axis --')");
  put(run.prt(),
      "(/,/,10X,'Local Symmetry Axis Angles : ',3F10.3,', Type : ',A,', Convention : ',A)",
      std::span<const float>(tf.tfang, 3), polar ? "Polar" : "Eulerian",
      polar ? at.polcnv : at.eulcnv);
  if (s.type == 2 && !operators)
    put(run.prt(),
        "(/,10X,'Translation Elements : ',F8.3,' Angs. ','Converted to Fractional : ',3F10.4)",
        tf.tfpar[0], std::span<const float>(s.t, 3));
  if (s.type == 3)
    put(run.prt(), "(/,10X,'Location for the first molecule ','(fractional) : ',3F10.4)",
        std::span<const float>(tf.tfpar, 3));
  put(run.prt(), "(/,/,10X,'Rotation (C) Matrix : ',3(2X,3F8.4))", elements(w));
  put(run.prt(), "(/,10X,'The size of the integration box is ',3I4)",
      std::span<const int>(run.slimtz.boxsiz, 3));
  put(run.prt(),
      "(/,10X,'Calculating a Scale Factor --',/,/,13X,'Average Intensity for A Crystal Data ',E12.3,/,13X,'Average Intensity for B Crystal Data ',E12.3,/,/,13X,'All Rotation Function Values will be ','pre-scaled by ',E15.6)",
      run.acryst.avgint, run.bcryst.avgint, run.acryst.rfscal);

  return tfunc(run, s, matrices);
}

}  // namespace zent
