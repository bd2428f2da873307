// [graph] and [graphs.NAME]: the current graph and the named graphs, each
// a graph setting record written field by field.
//
//   [graph]
//   type = "bar"                       line bar xy stacked pie high-low mixed
//   x = "A2..A7"
//   title = "Budget"    subtitle = ""    x_title = ""    y_title = ""
//   a = { range = "B2..B7", legend = "Sales", style = "both",
//         labels = "C2..C7", placement = "above", area = false }
//   colour = true   grid = "across"   scale = "left"   horizontal = false
//   stacked = false   three_d = false   no_frame = ["top", "right"]
//   no_margin = false   no_x_zero = false   no_y_zero = false
//   y_scale = [0, 100]   x_scale = [0, 10]   skip = 1
//   y_format = { format = "fixed", decimals = 0 }   x_format = { ... }
//   x_caption = false   y_caption = true
//   raw = [{ offset = N, bytes = [...] }]     over the record's 466 bytes
#include "compiler/sourceread_internal.h"
#include "codec/graphrecord.h"
#include "store/cellfunc.h"

namespace sourceread {

namespace {

// Turns one graph table of the source into a packed record. readGraphTable starts from
// sourceGraphDefaults, lets the fields that are present overwrite it, packs the result and applies
// the raw patches last. readGraphs copies the current graph's record into the layout block and
// appends the named ones to the description; graphRecordFromSource does the same work for a single
// table, with a scratch application. Faults go to the reader's list while reading goes on, so a
// faulty table still gives a record and the caller must look at the errors.
constexpr std::string_view kSeriesKeys[kGraphSeries] = {"a", "b", "c", "d", "e", "f"};

// Parses straight into *out, so after a false return the target need not hold its earlier value.
bool rangeField(Reader& r, const toml::table& t, std::string_view name, CellRange* out) {
  std::string text;
  if (!stringField(r, t, name, &text)) return false;
  if (!parseRangeName(text, out) || out->lastRow < 0) {
    error(r, *t.get(name), "\"" + text + "\" is no range (A1 or A1..C5)");
    return false;
  }
  return true;
}

// A text over the limit adds an error but still returns true, with *out cut: at a limit of 3,
// "Sales" becomes "Sal".
bool textField(Reader& r, const toml::table& t, std::string_view name, size_t limit, std::string* out) {
  if (!stringField(r, t, name, out)) return false;
  if (out->size() > limit) {
    error(r, *t.get(name), "\"" + std::string(name) + "\" holds at most " + std::to_string(limit) + " characters");
    out->resize(limit);
  }
  return true;
}

// An absent field leaves the bit as it was. With bit 0x04 and word 0x05, false gives 0x01.
void flag(Reader& r, const toml::table& t, std::string_view name, uint8_t bit, uint8_t* word) {
  bool on = false;
  if (boolField(r, t, name, &on)) *word = on ? uint8_t(*word | bit) : uint8_t(*word & ~bit);
}

bool limitsField(Reader& r, const toml::table& t, std::string_view name, double* lower, double* upper) {
  const toml::array* a = arrayField(r, t, name);
  if (a == nullptr) return false;
  // The size is tested first because both elements are dereferenced. Whole numbers count too: [0,
  // 100] gives 0.0 and 100.0. A refusal leaves both outputs untouched.
  if (a->size() != 2 || !a->get(0)->is_number() || !a->get(1)->is_number()) {
    error(r, *t.get(name), "\"" + std::string(name) + "\" is [lower, upper], two numbers");
    return false;
  }
  *lower = a->get(0)->value<double>().value_or(0);
  *upper = a->get(1)->value<double>().value_or(0);
  return true;
}

bool formatField(Reader& r, const toml::table& t, std::string_view name, GraphFormat* out) {
  const toml::table* f = tableField(r, t, name);
  if (f == nullptr) return false;
  checkFields(r, *f, kStyleFieldNames, "\"" + std::string(name) + "\"");
  if (f->get("name")) error(r, *f->get("name"), "a graph's format has no name");
  StyleFields fields;
  // *out is written only once the words have been read, so a refused format keeps the default.
  if (!readStyleWords(r, *f, &fields)) return false;
  *out = GraphFormat{fields.words.attrWord, fields.words.styleWord, fields.words.numberWord};
  return true;
}

void readSeries(Reader& r, const toml::table& t, int s, GraphRecord* g) {
  checkFields(r, t, {"range", "legend", "style", "labels", "placement", "area"}, "a graph series");
  rangeField(r, t, "range", &g->data[size_t(s)]);
  textField(r, t, "legend", kGraphLegendBytes, &g->legends[size_t(s)]);
  int v = 0;
  // The index is the stored code, so the order of the words matters: "both" gives 3, the value
  // sourceGraphDefaults fills in.
  if (choiceField(r, t, "style", {"none", "lines", "symbols", "both"}, &v)) g->styles[size_t(s)] = int16_t(v);
  rangeField(r, t, "labels", &g->dataLabels[size_t(s)]);
  if (choiceField(r, t, "placement", {"centre", "right", "below", "left", "above", "none"}, &v))
    g->placements[size_t(s)] = int16_t(v);
  bool area = false;
  if (boolField(r, t, "area", &area)) {
    // Series a has its area bit in options1; b to f use the top five bits of options2, from 0x08
    // for b (s = 1) to 0x80 for f (s = 5).
    uint8_t* word = s == 0 ? &g->options1 : &g->options2;
    uint8_t bit = s == 0 ? kOptAreaA : uint8_t(0x08 << (s - 1));
    *word = area ? uint8_t(*word | bit) : uint8_t(*word & ~bit);
  }
}

// One graph table into its 466 bytes.
std::string readGraphTable(Reader& r, const toml::table& t) {
  checkFields(r, t,
              {"type", "x", "title", "subtitle", "x_title", "y_title", "a", "b", "c", "d", "e", "f", "colour", "grid",
               "scale", "horizontal", "stacked", "three_d", "no_frame", "no_margin", "no_x_zero", "no_y_zero",
               "y_scale", "x_scale", "skip", "y_format", "x_format", "x_caption", "y_caption", "raw"},
              "a graph");
  GraphRecord g = sourceGraphDefaults();
  int v = 0;
  // Types are stored from 1: "line" (index 0) becomes 1, "mixed" becomes 7.
  if (choiceField(r, t, "type", {"line", "bar", "xy", "stacked", "pie", "high-low", "mixed"}, &v))
    g.type = int16_t(v + 1);
  rangeField(r, t, "x", &g.xRange);
  textField(r, t, "title", kGraphTitleBytes, &g.firstTitle);
  textField(r, t, "subtitle", kGraphTitleBytes, &g.secondTitle);
  textField(r, t, "x_title", kGraphTitleBytes, &g.xTitle);
  textField(r, t, "y_title", kGraphTitleBytes, &g.valueTitle);
  for (int s = 0; s < kGraphSeries; ++s)
    if (const toml::table* series = tableField(r, t, kSeriesKeys[s])) readSeries(r, *series, s, &g);
  bool on = false;
  if (boolField(r, t, "colour", &on)) g.options3 = on ? uint16_t(g.options3 | kOptColour) : uint16_t(g.options3 & ~kOptColour);
  // The index fills the two low bits: across 1, category 2, both 3. They are cleared first, since
  // OR alone could not take a default grid away.
  if (choiceField(r, t, "grid", {"none", "across", "category", "both"}, &v)) g.options3 = uint16_t((g.options3 & ~3) | v);
  // The shift gives left 8, right 16 and both 24. kOptScaleLeft and kOptScaleRight must be these
  // same two bits, or the mask would leave an old choice behind.
  if (choiceField(r, t, "scale", {"none", "left", "right", "both"}, &v))
    g.options3 = uint16_t((g.options3 & ~(kOptScaleLeft | kOptScaleRight)) | (v << 3));
  flag(r, t, "horizontal", kOptHorizontal, &g.options1);
  flag(r, t, "stacked", kOptStackSeries, &g.options1);
  flag(r, t, "three_d", kOpt3D, &g.options1);
  if (const toml::array* edges = arrayField(r, t, "no_frame")) {
    // A given list replaces the whole edge set, held in the high four bits, so an empty list
    // clears the four "no edge" bits.
    g.options1 &= uint8_t(~0xF0);
    for (const toml::node& e : *edges) {
      std::string edge;
      if (!stringOf(r, e, "a frame edge", &edge)) continue;
      // An edge's place here is its shift from kOptNoLeftEdge, so the order must follow the bits:
      // "top", at 2, shifts by two.
      static const std::string_view kEdges[] = {"left", "right", "top", "bottom"};
      int at = -1;
      for (int i = 0; i < 4; ++i)
        if (edge == kEdges[i]) at = i;
      if (at < 0) error(r, e, "a frame edge is \"left\", \"right\", \"top\" or \"bottom\", not \"" + edge + "\"");
      else g.options1 = uint8_t(g.options1 | (kOptNoLeftEdge << at));
    }
  }
  flag(r, t, "no_margin", kOptNoMargin, &g.options2);
  flag(r, t, "no_x_zero", kOptNoVerticalZero, &g.options2);
  flag(r, t, "no_y_zero", kOptNoHorizontalZero, &g.options2);
  // The manual bit is set only together with a valid pair of limits.
  if (limitsField(r, t, "y_scale", &g.valueLower, &g.valueUpper)) g.manualBits |= kManualValue;
  if (limitsField(r, t, "x_scale", &g.xLower, &g.xUpper)) g.manualBits |= kManualX;
  long skip = 0;
  if (integerField(r, t, "skip", 1, 8192, &skip)) g.skipFactor = int16_t(skip);
  formatField(r, t, "y_format", &g.valueFormat);
  formatField(r, t, "x_format", &g.xFormat);
  if (boolField(r, t, "x_caption", &on)) g.xCaption = on ? 1 : 0;
  if (boolField(r, t, "y_caption", &on)) g.valueCaption = on ? 1 : 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(kGraphRecordSize));
  packGraphRecord(g, bytes.data());
  // Patches address bytes of the packed record, so they come after packing and win over the fields
  // above.
  readRawPatches(r, t, bytes, "graph record");
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

GraphRecord sourceGraphDefaults() {
  GraphRecord g;
  resetGraphRecord(&g);
  g.styles.fill(3);
  g.placements.fill(kPlaceCentre);
  // Clears what the reset left here, so these flags start off. options3 is not cleared: colour,
  // grid and scale keep the reset record's choice when the source gives none.
  g.options1 = g.options2 = 0;
  g.xCaption = g.valueCaption = 0;
  return g;
}

void readGraphs(Reader& r, const toml::table& root) {
  ApplicationDescription& d = r.app->description;
  if (const toml::table* current = tableField(r, root, "graph")) {
    std::string bytes = readGraphTable(r, *current);
    // The copy writes at a fixed offset, so a short block is first filled up with zeros; bytes
    // already there are kept.
    if (d.layoutBase.size() < size_t(kLayoutBlockBytes)) d.layoutBase.resize(size_t(kLayoutBlockBytes), 0);
    std::copy(bytes.begin(), bytes.end(), d.layoutBase.begin() + kLayoutCurrentGraph);
  }
  const toml::table* named = tableField(r, root, "graphs");
  if (named == nullptr) return;
  for (auto&& [key, node] : *named) {
    std::string name(key.str());
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (name.empty() || name.size() > 15) {
      error(r, positionOf(r, key.source()), "a graph name has 1 to 15 characters: \"" + name + "\"");
      continue;
    }
    if (!node.is_table()) {
      error(r, node, "graph " + name + " is a table of its settings");
      continue;
    }
    d.graphNames.push_back(GraphNameSpec{name, readGraphTable(r, *node.as_table())});
  }
}

}  // namespace sourceread

// The text is the graph table itself, without a [graph] header. A syntax error sets *problems and
// leaves *bytes alone; field errors are appended to *problems one per line, and *bytes is filled
// even though the result is false.
bool graphRecordFromSource(std::string_view text, std::string* bytes, std::string* problems) {
  toml::table root;
  try {
    root = toml::parse(text, std::string_view("graph"));
  } catch (const toml::parse_error& e) {
    *problems = std::string(e.description());
    return false;
  }
  std::vector<SourceProblem> errors;
  SourceApplication app;
  // The initializers follow the order of Reader's members; the two dialog variables at its end
  // keep their defaults.
  sourceread::Reader r{"graph", &errors, &app, {}, {}, {}, {}, '\'', {}};
  *bytes = sourceread::readGraphTable(r, root);
  for (const SourceProblem& p : errors) *problems += p.message + "\n";
  return errors.empty();
}
