/*
 * Turns a TFDocument into line-oriented text and back, and moves curves between such a document
 * and a TransferFunctionModel. Writing emits a magic/version line, the workspace, the selection
 * flag, then for each present side its controls and five curve lines. Parsing reads those entries
 * line by line, checking ranges as it goes, and commits to the output only once every present side
 * has controls and all five curves. Capture copies both sides out of the model; applyCurves writes
 * one side back, rescaling through scaleCurve when the document's workspace differs from the
 * model's. Presets are built as fractions of the workspace and passed through the same scaling so
 * that nodes merged by rounding are dropped.
 */
#include "tf/TransferFunctionFile.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "project/PlainText.h"

namespace {

const char* const kMagic = "NyraTransferFunction";
const char* const kChannelNames[5] = {"alpha", "intensity", "red", "green", "blue"};
// Bounds on the Workspace line: parsing rejects M or H outside 1..these, which also keeps the
// later casts to int32_t and int in range.
constexpr int32_t kMaxWorkspaceValue = 1 << 30;
constexpr int kMaxHeight = 1 << 20;

// The curve rules of the model: at least two nodes, from x = 0 to x = M,
// strictly rising in x, y within 0..H.
bool validCurve(const std::vector<TFPoint>& c, int32_t m, int h) {
  // The size test comes first so that front() and back() are never taken on an empty or one-node
  // curve.
  if (c.size() < 2 || c.front().x != 0 || c.back().x != m) return false;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i].y < 0 || c[i].y > h) return false;
    if (i > 0 && c[i].x <= c[i - 1].x) return false;
  }
  return true;
}

}  // namespace

std::string TransferFunction_write(const TFDocument& d) {
  std::string s = std::string(kMagic) + " " + std::to_string(TransferFunction_kFormatVersion) + "\n";
  s += "Workspace " + std::to_string(d.maxValue) + " " + std::to_string(d.height) + "\n";
  s += std::string("Selection ") + (d.selection ? "1" : "0") + "\n";
  // Absent sides are skipped entirely; parse then requires at least one side to be present.
  for (int side = 0; side < 2; ++side) {
    if (!d.hasSide[side]) continue;
    const TFSideSettings& t = d.sides[side];
    s += std::string("Side ") + (side ? "B" : "A") + "\n";
    s += "Controls " + std::to_string(t.controls.choice) + " " + std::to_string(t.controls.radio) + " " +
         (t.controls.showAll ? "1" : "0") + "\n";
    for (int c = 0; c < 5; ++c) {
      // One line per curve: name, node count, then x y pairs, so n nodes make 3 + 2n words, a
      // count parse checks exactly.
      s += std::string("Curve ") + kChannelNames[c] + " " + std::to_string(t.curves[c].size());
      for (const TFPoint& p : t.curves[c]) s += " " + std::to_string(p.x) + " " + std::to_string(p.y);
      s += "\n";
    }
  }
  return s;
}

bool TransferFunction_parse(const std::string& text, TFDocument* document, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  // Every failure goes through here, prefixed with the current line number; error may be null. It
  // returns false so callers can write return fail(...).
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  // Everything is filled into this local copy, so *document stays unchanged on any failure.
  TFDocument d;
  bool hasWorkspace = false;
  // The side opened by the most recent Side line; Controls and Curve lines attach to it. It stays
  // -1 until the first Side line.
  int side = -1;
  int curvesRead[2] = {0, 0};
  bool controlsRead[2] = {false, false};
  while (std::getline(in, line)) {
    ++lineNumber;
    const auto w = PlainText_words(line);
    if (lineNumber == 1) {
      if (w != std::vector<std::string>{kMagic, std::to_string(TransferFunction_kFormatVersion)})
        return fail("this is not a transfer-function file of a version this program reads.");
      continue;
    }
    if (w.empty()) continue;
    long long v[3];
    if (w[0] == "Workspace") {
      // A later Workspace line overwrites M and H; each curve is checked against whichever
      // workspace was read before it.
      if (w.size() != 3 || !PlainText_parseInt(w[1], &v[0]) || !PlainText_parseInt(w[2], &v[1]) || v[0] < 1 ||
          v[0] > kMaxWorkspaceValue || v[1] < 1 || v[1] > kMaxHeight)
        return fail("the workspace cannot be read or is outside its range.");
      d.maxValue = static_cast<int32_t>(v[0]);
      d.height = static_cast<int>(v[1]);
      hasWorkspace = true;
    } else if (w[0] == "Selection") {
      if (w.size() != 2 || (w[1] != "0" && w[1] != "1")) return fail("the selection line cannot be read.");
      d.selection = w[1] == "1";
    } else if (w[0] == "Side") {
      if (w.size() != 2 || (w[1] != "A" && w[1] != "B")) return fail("a side must be A or B.");
      side = w[1] == "B" ? 1 : 0;
      // A repeated side is an error, while a repeated Controls or Curve line within a side simply
      // overwrites the earlier one.
      if (d.hasSide[side]) return fail("side " + w[1] + " is given twice.");
      d.hasSide[side] = true;
    } else if (w[0] == "Controls") {
      if (side < 0) return fail("controls come before their side.");
      // Ranges: colour-map choice 0..2, channel 0..4 (one of the five curves), show-all 0 or 1.
      if (w.size() != 4 || !PlainText_parseInt(w[1], &v[0]) || !PlainText_parseInt(w[2], &v[1]) ||
          !PlainText_parseInt(w[3], &v[2]) || v[0] < 0 || v[0] > 2 || v[1] < 0 || v[1] > 4 || v[2] < 0 || v[2] > 1)
        return fail("the controls cannot be read or are outside their ranges.");
      d.sides[side].controls = {static_cast<int>(v[0]), static_cast<int>(v[1]), v[2] == 1};
      controlsRead[side] = true;
    } else if (w[0] == "Curve") {
      if (side < 0) return fail("a curve comes before its side.");
      // Nodes are range-checked against M and H, so the workspace must come first.
      if (!hasWorkspace) return fail("a curve comes before the workspace.");
      if (w.size() < 3) return fail("a curve cannot be read.");
      int channel = -1;
      for (int c = 0; c < 5; ++c)
        if (w[1] == kChannelNames[c]) channel = c;
      // Echoed names are cut to 20 characters to keep the message short.
      if (channel < 0) return fail("unknown channel \"" + w[1].substr(0, 20) + "\".");
      long long n = 0;
      // The count must lie in 2..kMaxNodes and match the word count: for example, n = 3 needs 9
      // words (Curve, name, 3 and six numbers). Checking this before reserve bounds the
      // allocation.
      if (!PlainText_parseInt(w[2], &n) || n < 2 || n > static_cast<long long>(TransferFunction_kMaxNodes) ||
          w.size() != static_cast<std::size_t>(3 + 2 * n))
        return fail("the " + w[1] + " curve has a wrong number of nodes.");
      std::vector<TFPoint> curve;
      curve.reserve(static_cast<std::size_t>(n));
      for (long long i = 0; i < n; ++i) {
        long long x = 0, y = 0;
        // Each node is checked against 0..M and 0..H before its cast to int; since M is at most
        // 2^30, x fits.
        if (!PlainText_parseInt(w[3 + 2 * i], &x) || !PlainText_parseInt(w[4 + 2 * i], &y) || x < 0 || x > d.maxValue ||
            y < 0 || y > d.height)
          return fail("a node of the " + w[1] + " curve cannot be read or lies outside the workspace.");
        curve.push_back({static_cast<int>(x), static_cast<int>(y)});
      }
      // The per-node checks do not cover the endpoints or the strict rise in x; validCurve adds
      // those.
      if (!validCurve(curve, d.maxValue, d.height))
        return fail("the " + w[1] + " curve must run from 0 to " + std::to_string(d.maxValue) + " with rising values.");
      d.sides[side].curves[channel] = std::move(curve);
      ++curvesRead[side];
    } else {
      return fail("unknown entry \"" + w[0].substr(0, 20) + "\".");
    }
  }
  // Only text without a single line gets this message; a file holding just the header passes here
  // and fails on the next check.
  if (lineNumber == 0) return fail("the file is empty.");
  if (!d.hasSide[0] && !d.hasSide[1]) return fail("the file holds no transfer function.");
  // Curves are checked by emptiness because every stored curve has passed validCurve and holds at
  // least two nodes.
  for (int s = 0; s < 2; ++s) {
    if (!d.hasSide[s]) continue;
    if (!controlsRead[s]) return fail(std::string("side ") + (s ? "B" : "A") + " has no controls.");
    for (int c = 0; c < 5; ++c)
      if (d.sides[s].curves[c].empty())
        return fail(std::string("side ") + (s ? "B" : "A") + " has no " + kChannelNames[c] + " curve.");
  }
  // A null document turns this into a pure validation.
  if (document) *document = std::move(d);
  return true;
}

TFSideSettings TransferFunction_captureSide(const TransferFunctionModel& model, bool selectionTF,
                                            const TFControlState& controls) {
  TFSideSettings side;
  side.controls = controls;
  for (int c = 0; c < 5; ++c) side.curves[c] = model.curvePoints(selectionTF, c);
  return side;
}

// Both sides are always captured, so a written capture holds A and B; each side takes its controls
// from the frame rules.
TFDocument TransferFunction_capture(const TransferFunctionModel& model, const TransferFunctionFrameRules& rules) {
  TFDocument d;
  d.maxValue = model.workspace().maxValue;
  d.height = model.workspace().height;
  d.selection = rules.selectionShown;
  for (int s = 0; s < 2; ++s) {
    d.hasSide[s] = true;
    d.sides[s] = TransferFunction_captureSide(model, s == 1, rules.sideControls(s == 1));
  }
  return d;
}

std::vector<TFPoint> TransferFunction_scaleCurve(const std::vector<TFPoint>& points, int32_t fromMax, int fromHeight,
                                                 const TFWorkspace& to) {
  std::vector<TFPoint> out;
  // Fewer than two nodes or a source workspace below 1 give an empty curve, which setCurve
  // rejects.
  if (points.size() < 2 || fromMax < 1 || fromHeight < 1) return out;
  // Rounds v·into/from to the nearest integer in double precision. For example, x = 30000 from M =
  // 65535 into M' = 1000 gives 457.77, which becomes 458.
  auto scale = [](long long v, long long from, long long into) {
    return static_cast<int>(
        std::llround(static_cast<double>(v) * static_cast<double>(into) / static_cast<double>(from)));
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    TFPoint p{scale(points[i].x, fromMax, to.maxValue), scale(points[i].y, fromHeight, to.height)};
    p.y = std::min(std::max(p.y, 0), to.height);
    // The first node is pinned to 0 and the last to M' whatever the rounding gives, so the result
    // always spans the target workspace.
    if (i == 0) p.x = 0;
    if (i + 1 == points.size()) {
      p.x = to.maxValue;
      // The last node replaces an inner node that rounding put on it.
      while (out.size() > 1 && out.back().x >= p.x) out.pop_back();
    } else if (i > 0 && (p.x <= out.back().x || p.x >= to.maxValue)) {
      continue;
    }
    out.push_back(p);
  }
  return out;
}

bool TransferFunction_applyCurves(TransferFunctionModel& model, bool selectionTF, const TFSideSettings& side,
                                  int32_t fromMax, int fromHeight) {
  for (int c = 0; c < 5; ++c) {
    // Curves are copied unchanged when both workspaces match and rescaled otherwise; setCurve
    // validates them either way.
    const std::vector<TFPoint> curve =
        (fromMax == model.workspace().maxValue && fromHeight == model.workspace().height)
            ? side.curves[c]
            : TransferFunction_scaleCurve(side.curves[c], fromMax, fromHeight, model.workspace());
    // Stops at the first rejected channel; the channels before it on this side are already
    // replaced.
    if (!model.setCurve(selectionTF, c, curve)) return false;
  }
  return true;
}

const char* TransferFunction_presetName(int preset) {
  switch (preset) {
    case TF_PRESET_GREY_RAMP:
      return "Grey ramp (default)";
    case TF_PRESET_SKIN:
      return "Skin surface";
    case TF_PRESET_BRAIN:
      return "Brain under the skin";
    case TF_PRESET_HIGH_CONTRAST:
      return "High contrast";
    default:
      return "";
  }
}

TFSideSettings TransferFunction_preset(int preset, const TFWorkspace& ws) {
  // Curves given in fractions of M and H, as (x, y) pairs.
  using Curve = std::vector<std::pair<double, double>>;
  // All five channels start as a straight ramp from (0, 0) to (M, H); each preset overrides only
  // the channels it names.
  const Curve ramp = {{0, 0}, {1, 1}};
  Curve curves[5] = {ramp, ramp, ramp, ramp, ramp};
  // The three fields are colour-map choice, channel and show all, the same three as the file's
  // Controls line.
  TFControlState controls{0, TF_INTENSITY, true};
  switch (preset) {
    case TF_PRESET_SKIN:
      // Air and noise clear, the scalp opaque, in a skin tone.
      controls = {1, TF_RED, true};
      curves[TF_ALPHA] = {{0, 0}, {0.3, 0}, {0.42, 0.9}, {1, 1}};
      curves[TF_RED] = {{0, 0.85}, {1, 1}};
      curves[TF_GREEN] = {{0, 0.6}, {1, 0.8}};
      curves[TF_BLUE] = {{0, 0.5}, {1, 0.7}};
      break;
    case TF_PRESET_BRAIN:
      // Air, scalp and fluid nearly clear; the tissue of the upper values
      // shown opaque and warm, the brightest (fat of the scalp) faded.
      controls = {1, TF_RED, true};
      curves[TF_ALPHA] = {{0, 0}, {0.55, 0}, {0.7, 0.05}, {0.85, 0.7}, {0.95, 0.5}, {1, 0.2}};
      curves[TF_RED] = {{0, 0.5}, {0.7, 0.9}, {1, 1}};
      curves[TF_GREEN] = {{0, 0.3}, {0.7, 0.65}, {1, 0.9}};
      curves[TF_BLUE] = {{0, 0.3}, {0.7, 0.55}, {1, 0.8}};
      break;
    case TF_PRESET_HIGH_CONTRAST:
      controls = {0, TF_INTENSITY, true};
      curves[TF_ALPHA] = {{0, 0}, {0.4, 0}, {0.75, 1}, {1, 1}};
      curves[TF_INTENSITY] = {{0, 0}, {0.4, 0}, {0.7, 1}, {1, 1}};
      break;
    default:
      break;
  }
  TFSideSettings side;
  side.controls = controls;
  for (int c = 0; c < 5; ++c) {
    std::vector<TFPoint> points;
    // Fractions become workspace coordinates by rounding: 0.42 with M = 255 gives 107.1, which
    // becomes 107.
    for (const auto& [fx, fy] : curves[c])
      points.push_back(
          {static_cast<int>(std::lround(fx * ws.maxValue)), static_cast<int>(std::lround(fy * ws.height))});
    // Small workspaces can round two nodes onto one x: scaling from the
    // workspace itself drops those.
    side.curves[c] = TransferFunction_scaleCurve(points, ws.maxValue, ws.height, ws);
  }
  return side;
}
