// [[styles]]: named styles, each composed from its fields into the three
// style words (or given as the words themselves), and the same fields for
// the worksheet's default format.
#include "compiler/sourceread_internal.h"

#include "compiler/styles.h"
#include "store/cellfunc.h"

namespace sourceread {

// Reads style fields into three style words and builds the application's style table from them.
// readStyleWords takes either the raw words or the named fields, which it gathers in a StyleChoice
// and hands to composeStyle; it serves both the styles and the worksheet's default format.
// readStyles calls it for each entry and keeps r.styleIndex, r.styleInput and the description's
// styles in step, so that one index fits all three.
bool readStyleWords(Reader& r, const toml::table& t, StyleFields* out) {
  // Success is judged by whether the error list grew, so a caller can tell a faulty style even
  // though reading goes on after each error and out is filled in either way.
  size_t before = r.errors->size();
  StyleWords w;
  if (const toml::array* raw = arrayField(r, t, "words")) {
    long v[3] = {0, 0, 0};
    if (raw->size() != 3) error(r, *t.get("words"), "\"words\" holds three numbers: attrWord, styleWord, numberWord");
    for (size_t i = 0; i < raw->size() && i < 3; ++i) integerOf(r, *raw->get(i), "a style word", 0, 65535, &v[i]);
    w = StyleWords{uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2])};
    // These fields would compete with the bits already in the words. "input" is left out because
    // it may be repeated beside them, provided it agrees.
    for (std::string_view f : {"format", "decimals", "kind", "align", "sign", "always_point", "trim_zeros",
                               "blank_zero", "highlight", "hidden", "placeholder"})
      if (t.get(f)) error(r, *t.get(f), "\"" + std::string(f) + "\" cannot stand beside \"words\"");
    // The flag starts from the words' own bit, so leaving "input" out takes over what they say.
    bool input = (w.attrWord & kAttrInputCell) != 0;
    if (boolField(r, t, "input", &input)) {
      if (input != ((w.attrWord & kAttrInputCell) != 0))
        error(r, *t.get("input"), "\"input\" disagrees with the input bit of \"words\"");
    }
    out->words = w;
    out->input = input;
    return r.errors->size() == before;
  }

  StyleChoice c;
  int format = 0;
  // The position is cast straight to StyleFormat and also indexes kStyleFormatNames, so this list,
  // the enumeration and that array must share one order.
  if (choiceField(r, t, "format",
                  {"default", "fixed", "scientific", "currency", "comma", "general", "bar", "percent", "date-time",
                   "yes-no"},
                  &format))
    c.format = StyleFormat(format);
  // A format that takes decimals gets 2 when none are given: "fixed" alone means two places.
  long decimals = 2;
  bool hasDecimals = integerField(r, t, "decimals", 0, 15, &decimals);
  long kind = 1;
  bool hasKind = integerField(r, t, "kind", 1, 9, &kind);
  std::string name = kStyleFormatNames[format];
  if (hasDecimals && !formatTakesDecimals(c.format))
    error(r, *t.get("decimals"), "the format \"" + name + "\" has no decimals");
  if (hasKind && c.format != StyleFormat::kDateTime) error(r, *t.get("kind"), "only the format \"date-time\" has a kind");
  c.decimals = int(decimals);
  c.kind = int(kind);
  int sign = 0;
  // The first sign value means unset, so the position moves up by one: "plus" is at 1 here and
  // becomes sign 2.
  if (choiceField(r, t, "sign", {"minus", "plus", "parentheses", "credit-debit"}, &sign)) c.sign = StyleSign(sign + 1);
  boolField(r, t, "always_point", &c.alwaysPoint);
  boolField(r, t, "trim_zeros", &c.trimZeros);
  boolField(r, t, "blank_zero", &c.blankZero);
  boolField(r, t, "hidden", &c.hidden);
  boolField(r, t, "highlight", &c.highlight);
  choiceField(r, t, "align", {"left", "right", "centre", "repeat", "bar"}, &c.align);
  choiceField(r, t, "placeholder", {"blank", "underscore", "dots"}, &c.placeholder);
  boolField(r, t, "input", &c.input);
  w = composeStyle(c);
  bool input = c.input;
  out->words = w;
  out->input = input;
  return r.errors->size() == before;
}

const std::vector<std::string_view> kStyleFieldNames = {
    "name",       "format", "decimals", "kind",      "align",       "sign",  "always_point",
    "trim_zeros", "blank_zero", "input", "highlight", "hidden", "placeholder", "words"};

void readStyles(Reader& r, const toml::table& root) {
  const toml::array* styles = arrayField(r, root, "styles");
  ApplicationDescription& d = r.app->description;
  if (styles == nullptr) {
    // Without styles every cell shows in the window's default format.
    d.styles.push_back(StyleSpec{0, kStyleGeneral | kStyleUseDefault, 0});
    r.styleIndex["default"] = 0;
    r.styleInput.push_back(false);
    return;
  }
  if (styles->size() > kStyleTableSize) error(r, *root.get("styles"), "at most 256 styles");
  for (const toml::node& n : *styles) {
    if (!n.is_table()) {
      error(r, n, "each style is a table ([[styles]])");
      continue;
    }
    const toml::table& t = *n.as_table();
    checkFields(r, t, kStyleFieldNames, "a style");
    std::string name;
    if (!stringField(r, t, "name", &name)) {
      if (!t.get("name")) error(r, n, "a style needs a name");
      continue;
    }
    StyleFields f;
    // The result is not needed: errors are already recorded, and a faulty style still takes its
    // name and place, so later mentions of the name can be resolved.
    readStyleWords(r, t, &f);
    if (r.styleIndex.count(name)) {
      error(r, *t.get("name"), "the style \"" + name + "\" is given twice");
      continue;
    }
    // The index is the table's size before the append, so this line must come ahead of the
    // push_back: the first style gets 0.
    r.styleIndex[name] = int(d.styles.size());
    r.styleInput.push_back(f.input);
    d.styles.push_back(StyleSpec{f.words.attrWord, f.words.styleWord, f.words.numberWord});
  }
  // Reached when the array is empty or no entry could be taken; the style table then still has an
  // entry at index 0.
  if (d.styles.empty()) {
    d.styles.push_back(StyleSpec{0, kStyleGeneral | kStyleUseDefault, 0});
    r.styleInput.push_back(false);
  }
}

}  // namespace sourceread
