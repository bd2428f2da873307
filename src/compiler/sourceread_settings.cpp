// [settings]: the settings block's named fields and its raw patches. The
// international notation is its own table ([international]) but lands in
// the same block, so it is read from here before the patches apply.
#include "compiler/sourceread_internal.h"

namespace sourceread {

namespace {

// Where " Loading. Please Wait... " stands when the author gives no place:
// centred on line 20 of the title screen.
constexpr int kDefaultLoadingColumn = 28;
constexpr int kDefaultLoadingRow = 20;

}  // namespace

void readSettings(Reader& r, const toml::table& root) {
  ApplicationSettings& s = r.app->description.settings;
  s = defaultSettings();
  // A fresh block holds its password field unmasked as zeros, which reads
  // as a password of the masking pattern itself; stored properly it is
  // empty.
  setSettingsPassword(s, "");
  const toml::table* t = tableField(r, root, "settings");
  if (t == nullptr) {
    readInternational(r, root);
    return;
  }
  checkFields(r, *t,
              {"length", "title_mode", "loading_message", "screen_lines", "screen_columns", "application_screen",
               "indicator_on_top", "messages_at_bottom", "frameless", "quit_confirmation", "data_file_extension",
               "compression", "scrambling", "edit_locks", "alternative_colours", "colours", "password",
               "break_off", "file_fixed", "drill_down", "raw"},
              "[settings]");
  long v = 0;
  if (integerField(r, *t, "length", kSettingsMinBytes, kSettingsMaxBytes, &v) && v % 2 == 0) {
    s.bytes.resize(size_t(v), 0);
    s.bytes[0] = uint8_t(v);
    s.bytes[1] = uint8_t(v >> 8);
  } else if (t->get("length") && v % 2 != 0) {
    error(r, *t->get("length"), "\"length\" is an even number of bytes");
  }
  if (const toml::node* n = t->get("title_mode")) {
    if (n->is_string()) {
      int mode = 0;
      if (choiceField(r, *t, "title_mode", {"none", "wait-for-key"}, &mode))
        setTitleMode(s, mode == 0 ? 0 : kTitleModeWaitForKey);
    } else if (integerOf(r, *n, "\"title_mode\"", -32768, 32767, &v)) {
      setTitleMode(s, int(v));
    }
  }
  if (const toml::table* p = tableField(r, *t, "loading_message")) {
    checkFields(r, *p, {"column", "row"}, "\"loading_message\"");
    long column = 0, row = 0;
    integerField(r, *p, "column", -32768, 32767, &column);
    integerField(r, *p, "row", -32768, 32767, &row);
    setLoadingPosition(s, int(column), int(row));
    if (titleMode(s) == kTitleModeWaitForKey && !loadingPositionValid(s))
      error(r, *t->get("loading_message"),
            "the title screen waits for a key at the loading message, which needs column 1 to 80 and row 1 to 25");
  } else if (titleMode(s) == kTitleModeWaitForKey) {
    // The wait shows its message at the loading-message position, and
    // without one the engine would not wait at all.
    setLoadingPosition(s, kDefaultLoadingColumn, kDefaultLoadingRow);
  }
  // The text modes the engine can show: 25, 43 or 50 lines of 80 columns.
  if (integerField(r, *t, "screen_lines", 1, 49, &v)) {
    if (v != 24 && v != 42 && v != 49)
      error(r, *t->get("screen_lines"),
            "\"screen_lines\" is the number of the last screen line: 24, 42 or 49 (25, 43 or 50 lines)");
    else
      setScreenLineSetting(s, int(v));
  }
  if (integerField(r, *t, "screen_columns", 1, 32767, &v)) {
    if (v != 80) error(r, *t->get("screen_columns"), "\"screen_columns\" is 80, the only width the engine shows");
    else setScreenColumnsSetting(s, int(v));
  }
  bool on = false;
  if (boolField(r, *t, "application_screen", &on)) setApplicationScreenLayout(s, on);
  // The three words after the block of the file's version grow the block
  // only when they are set.
  if (boolField(r, *t, "indicator_on_top", &on) && (on || settingsLength(s) > kSetIndicatorOnTop))
    setIndicatorOnTopSetting(s, on);
  if (boolField(r, *t, "messages_at_bottom", &on) && (on || settingsLength(s) > kSetMessagesAtBottom))
    setMessagesAtBottomSetting(s, on);
  if (boolField(r, *t, "frameless", &on) && (on || settingsLength(s) > kSetFrameless)) setFramelessSetting(s, on);
  if (boolField(r, *t, "quit_confirmation", &on)) setQuitConfirmation(s, on);
  std::string text;
  if (stringField(r, *t, "data_file_extension", &text)) {
    if (text.size() > kDataExtensionBytes || text.find('.') != std::string::npos)
      error(r, *t->get("data_file_extension"), "the data-file extension has at most 4 characters and no dot");
    else
      setDataFileExtensionSetting(s, text);
  }
  int switches = savingSwitches(s);
  if (boolField(r, *t, "compression", &on)) switches = on ? switches | kSaveCompressed : switches & ~kSaveCompressed;
  if (boolField(r, *t, "scrambling", &on)) switches = on ? switches | kSaveScrambled : switches & ~kSaveScrambled;
  setSavingSwitches(s, switches);
  if (const toml::table* locks = tableField(r, *t, "edit_locks")) {
    static constexpr std::string_view kLocks[] = {"create_cells", "change_unstyled", "change_plain_labels",
                                                  "replace_plain_labels"};
    checkFields(r, *locks, {kLocks[0], kLocks[1], kLocks[2], kLocks[3]}, "\"edit_locks\"");
    int bits = editLocks(s);
    for (int i = 0; i < 4; ++i) {
      int when = 0;
      if (!choiceField(r, *locks, kLocks[i], {"never", "always", "keyboard"}, &when)) continue;
      bits &= ~((1 << i) | (1 << (i + 4)));
      if (when == 1) bits |= 1 << i;
      if (when == 2) bits |= 1 << (i + 4);
    }
    setEditLocks(s, bits);
  }
  if (boolField(r, *t, "alternative_colours", &on)) setAlternativeColourOn(s, on);
  if (const toml::table* colours = tableField(r, *t, "colours")) {
    checkFields(r, *colours, {"normal", "alternative", "mono"}, "\"colours\"");
    static constexpr std::string_view kSets[] = {"alternative", "normal", "mono"};
    for (int i = 0; i < 3; ++i) {
      const toml::array* a = arrayField(r, *colours, kSets[i]);
      if (a == nullptr) continue;
      if (a->size() != kColourSetBytes) {
        error(r, *colours->get(kSets[i]), "a colour set has 34 attributes");
        continue;
      }
      uint8_t bytes[kColourSetBytes];
      for (size_t k = 0; k < kColourSetBytes; ++k) {
        long b = 0;
        integerOf(r, *a->get(k), "an attribute", 0, 255, &b);
        bytes[k] = uint8_t(b);
      }
      setColourSet(s, ColourSet(i), bytes);
    }
  }
  if (stringField(r, *t, "password", &text)) {
    if (text.size() > kPasswordBytes) error(r, *t->get("password"), "the password has at most 20 characters");
    else setSettingsPassword(s, text);
  }
  if (integerField(r, *t, "break_off", -32768, 32767, &v)) setBreakOffState(s, int(v));
  if (boolField(r, *t, "file_fixed", &on)) setApplicationFileFixed(s, on);
  // On is what a block without the word reads as: only off grows it.
  if (boolField(r, *t, "drill_down", &on) && (!on || settingsLength(s) > kSetDrillDownOff)) setDrillDownOption(s, on);
  readInternational(r, root);
  if (t->get("raw")) {
    // Patches apply to the block as the file carries it.
    std::vector<uint8_t> image = settingsFileImage(s);
    readRawPatches(r, *t, image, "settings block");
    image[0] = uint8_t(image.size());
    image[1] = uint8_t(image.size() >> 8);
    settingsFromFile(&s, image.data(), image.size());
  }
}

}  // namespace sourceread
