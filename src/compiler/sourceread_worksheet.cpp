// [worksheet]: the used area, widths, the window defaults and the other
// fields of the layout block, and the hidden columns (kept in the
// settings block).
#include "compiler/sourceread_internal.h"

#include "store/cellfunc.h"

namespace sourceread {

// Fills the worksheet description field by field and builds the bytes of the layout block beside
// it. The block starts as zeros, then takes the window defaults and last the raw patches, and is
// stored even when the table is absent. The hidden columns take another path: readHiddenColumns
// sets bits in the settings block, so it must run after readSettings, which assigns a fresh block
// and would wipe them.
void readWorksheet(Reader& r, const toml::table& root) {
  ApplicationDescription& d = r.app->description;
  WorksheetSpec& w = d.worksheet;
  const toml::table* t = tableField(r, root, "worksheet");
  std::vector<uint8_t> base(kLayoutBlockBytes, 0);
  // Every window shows unformatted numbers in the general format.
  StyleWords window{0, kStyleGeneral, kNumTrimZeros};
  if (t != nullptr) {
    checkFields(r, *t,
                {"used_area", "start", "label_prefix", "recalculation", "default_width", "widths", "fixed_rows",
                 "save_scope", "link_last_row", "window", "default_format", "help_file", "zero_label", "texts",
                 "raw", "formula_code_records", "hidden"},
                "[worksheet]");
    int column = 0, row = 0;
    if (const toml::node* n = t->get("used_area"); n && readCellOf(r, *n, "\"used_area\"", &column, &row)) {
      w.lastColumnInUse = int16_t(column);
      w.lastRowInUse = int16_t(row);
      // The position is kept in the reader so that a later complaint about the used area can point
      // at this field.
      r.usedAreaAt = positionOf(r, *n);
    }
    if (const toml::node* n = t->get("start"); n && readCellOf(r, *n, "\"start\"", &column, &row)) {
      w.cellPointerColumn = int16_t(column);
      w.cellPointerRow = int16_t(row);
    }
    std::string prefix;
    if (stringField(r, *t, "label_prefix", &prefix)) {
      if (prefix != "'" && prefix != "\"" && prefix != "^")
        error(r, *t->get("label_prefix"), "\"label_prefix\" is one of ', \" and ^");
      else
        w.defaultLabelPrefix = r.defaultPrefix = prefix[0];
    }
    int recalc = 0;
    if (choiceField(r, *t, "recalculation", {"automatic", "manual"}, &recalc)) w.recalcAutomatic = recalc == 0 ? 1 : 0;
    if (const toml::node* n = t->get("default_width")) {
      long width = 9;
      if (const toml::array* a = n->as_array()) {
        if (a->size() != 3) error(r, *n, "\"default_width\" is one width or three (one per window)");
        // Each array entry sets the window at its own position, so a bad entry leaves just that
        // window's width alone. Here 0 is accepted, while the single width for all windows starts
        // at 1.
        for (size_t i = 0; i < a->size() && i < 3; ++i)
          if (integerOf(r, *a->get(i), "a width", 0, kMaxColumnWidth, &width)) w.defaultColumnWidth[i] = int16_t(width);
      } else if (integerOf(r, *n, "\"default_width\"", 1, kMaxColumnWidth, &width)) {
        for (auto& x : w.defaultColumnWidth) x = int16_t(width);
      }
    }
    if (const toml::table* widths = tableField(r, *t, "widths")) {
      for (auto&& [key, node] : *widths) {
        int c = 0, dummy = 0;
        std::string letters(key.str());
        // A row is appended because parseCellName wants a whole cell: "C" is parsed as "C1" and
        // gives column 3, which is stored at index 2.
        if (!parseCellName(letters + "1", &c, &dummy)) {
          error(r, positionOf(r, key.source()), "\"" + letters + "\" is no column (A to IV)");
          continue;
        }
        long width = 0;
        if (integerOf(r, node, "a column width", 0, kMaxColumnWidth, &width)) w.columnWidth[c - 1] = int16_t(width);
      }
    }
    long v = 0;
    if (integerField(r, *t, "fixed_rows", 0, kLastSheetRow, &v)) w.fixedRows = int16_t(v);
    if (integerField(r, *t, "save_scope", -32768, 32767, &v)) w.saveScope = int16_t(v);
    if (integerField(r, *t, "link_last_row", 0, 32767, &v)) w.linkLastRow = int16_t(v);
    if (integerField(r, *t, "window", 1, 2, &v)) w.currentWindow = int16_t(v);
    if (const toml::table* f = tableField(r, *t, "default_format")) {
      checkFields(r, *f, kStyleFieldNames, "\"default_format\"");
      // The field list is shared with the styles and contains "name", so checkFields lets it
      // through and it has to be refused here.
      if (f->get("name")) error(r, *f->get("name"), "the default format has no name");
      StyleFields fields;
      // The general format set above is replaced only if the fields were read without error.
      if (readStyleWords(r, *f, &fields)) window = fields.words;
    }
    stringField(r, *t, "help_file", &d.layoutTexts.helpFileName);
    stringField(r, *t, "zero_label", &d.layoutTexts.zeroLabel);
    if (const toml::array* texts = arrayField(r, *t, "texts")) {
      // The order of the slots gives the array its meaning: the first text is the long one, the
      // next two the medium ones and the last two the short ones.
      std::string* slots[] = {&d.layoutTexts.longText, &d.layoutTexts.mediumText[0], &d.layoutTexts.mediumText[1],
                              &d.layoutTexts.shortText[0], &d.layoutTexts.shortText[1]};
      if (texts->size() > 5) error(r, *t->get("texts"), "\"texts\" holds at most five texts");
      for (size_t i = 0; i < texts->size() && i < 5; ++i) stringOf(r, *texts->get(i), "a text", slots[i]);
    }
    bool records = true;
    if (boolField(r, *t, "formula_code_records", &records)) d.formulaCodeRecords = records;
  }
  // The window defaults first, so that raw patches can still change them.
  for (int i = 0; i < 3; ++i) {
    // Writes a 16-bit value with its low byte first, whatever the byte order of the host: 0x1234
    // becomes 34 12.
    auto put = [&](int offset, uint16_t value) {
      base[size_t(offset)] = uint8_t(value);
      base[size_t(offset) + 1] = uint8_t(value >> 8);
    };
    // The three windows' values lie side by side as words, hence two bytes per window; all three
    // windows get the same default.
    put(kLayoutWindowDefaultAttr + 2 * i, window.attrWord);
    put(kLayoutWindowDefaultStyle + 2 * i, window.styleWord);
    put(kLayoutWindowDefaultNumber + 2 * i, window.numberWord);
  }
  if (t != nullptr) readRawPatches(r, *t, base, "layout block");
  d.layoutBase = base;
}

// [worksheet] hidden = ["A", "D"]: the columns that take no room on the
// screen. The engine keeps their bits in its words after the settings
// block, so they are read once the block exists.
void readHiddenColumns(Reader& r, const toml::table& root) {
  // The lookup gives null both for a missing entry and for one that is not a table, and either way
  // there is nothing to hide.
  const toml::table* worksheet = root["worksheet"].as_table();
  if (worksheet == nullptr) return;
  const toml::array* hidden = arrayField(r, *worksheet, "hidden");
  if (hidden == nullptr) return;
  ApplicationSettings& s = r.app->description.settings;
  for (const toml::node& node : *hidden) {
    std::string letters;
    if (!stringOf(r, node, "a column", &letters)) continue;
    int column = 0, row = 0;
    // The row must come back as the 1 that was appended. "A1" would be parsed as "A11" with row 11
    // and is refused, so only bare column letters pass.
    if (letters.empty() || !parseCellName(letters + "1", &column, &row) || row != 1) {
      error(r, node, "\"" + letters + "\" is no column (A to IV)");
      continue;
    }
    // Each word carries eight columns in its low bits. Column D is 4, so it sets bit 3 of the
    // first word; column J is 10, so it sets bit 1 of the second word, two bytes on.
    int offset = kSetHiddenColumns + 2 * ((column - 1) / 8);
    // The bit is merged into the word already there, so columns sharing a word do not erase each
    // other and a column listed twice does no harm.
    setSettingsWord(s, offset, int16_t(settingsWord(s, offset) | (1 << ((column - 1) % 8))));
  }
}

}  // namespace sourceread
