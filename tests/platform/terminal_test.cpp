// The terminal's pure parts: key sequences to BIOS keystrokes, attributes
// to terminal colours, and the cursor shape. The live terminal is tested
// under tmux in tests/apps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/mouse.h"
#include "platform/terminal.h"

namespace {

// Feeds byte strings, attributes, cursor shapes and window sizes to functions that return plain
// values, so no live terminal is needed. The parser gets the bytes received so far and a flag
// saying whether more may come; it answers with a kind, a key and the number of bytes to take. The
// key table is run twice, once alone and once with another key behind it, to pin both the
// keystroke and that length. Mouse reports take a second step, which combines the parsed report
// with the buttons held before. Keys are compared as hex text so that a failure reads like the
// table.
std::string hex(BiosKey key) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", key);
  return text;
}

// A BIOS keystroke has the scan code in its high byte and the character in its low byte: 0x1E61 is
// scan code 1E with 'a' (61). Keys without a character have 00 there, and the grey cursor keys E0.
// The last field only labels failures.
struct KeyCase {
  const char* bytes;
  BiosKey key;
  const char* what;
};

// Each sequence alone, as it arrives when a key is pressed; the whole
// sequence must be taken.
const KeyCase kKeys[] = {
    {"a", 0x1E61, "letter"},
    {"A", 0x1E41, "capital"},
    {"1", 0x0231, "digit"},
    {" ", 0x3920, "blank"},
    {"\r", 0x1C0D, "Enter"},
    {"\n", 0x1C0A, "Ctrl-Enter"},
    {"\t", 0x0F09, "Tab"},
    {"\x7F", 0x0E08, "Backspace as DEL"},
    {"\x08", 0x0E08, "Backspace as ^H"},
    {"\x01", 0x1E01, "Ctrl-A"},
    {"\x03", 0x2E03, "Ctrl-C"},
    {"\x1A", 0x2C1A, "Ctrl-Z"},
    {"\x1B", 0x011B, "Esc alone"},
    {"\x1B[Z", 0x0F00, "Shift-Tab"},
    // Alt-letters and the digit row arrive as Escape prefixes.
    {"\x1Bx", 0x2D00, "Alt-X"},
    {"\x1BQ", 0x1000, "Alt-Q (with Shift)"},
    {"\x1Bm", 0x3200, "Alt-M"},
    {"\x1B" "1", 0x7800, "Alt-1"},
    {"\x1B" "0", 0x8100, "Alt-0"},
    {"\x1B=", 0x8300, "Alt-="},
    {"\x1B\r", 0x1C00, "Alt-Enter"},
    {"\x1B\x1B", 0x0100, "Alt-Esc"},
    {"\x1B[", 0x1A00, "Alt-[ (nothing followed)"},
    {"\x1BO", 0x1800, "Alt-O (nothing followed)"},
    // The cursor block, as the enhanced keyboard's grey keys.
    {"\x1B[A", 0x48E0, "Up"},
    {"\x1BOA", 0x48E0, "Up, application mode"},
    {"\x1B[B", 0x50E0, "Down"},
    {"\x1B[C", 0x4DE0, "Right"},
    {"\x1B[D", 0x4BE0, "Left"},
    {"\x1B[1;2A", 0x48E0, "Shift-Up: as Up"},
    {"\x1B[1;5D", 0x73E0, "Ctrl-Left"},
    {"\x1B[1;5C", 0x74E0, "Ctrl-Right"},
    {"\x1BOd", 0x73E0, "Ctrl-Left, rxvt"},
    {"\x1B[1;5A", 0x8DE0, "Ctrl-Up"},
    {"\x1B[1;3A", 0x9800, "Alt-Up"},
    {"\x1B\x1B[A", 0x9800, "Alt-Up as Escape prefix"},
    {"\x1B[H", 0x47E0, "Home"},
    {"\x1B[1~", 0x47E0, "Home, VT220"},
    {"\x1B[7~", 0x47E0, "Home, rxvt"},
    {"\x1BOH", 0x47E0, "Home, application mode"},
    {"\x1B[F", 0x4FE0, "End"},
    {"\x1B[4~", 0x4FE0, "End, VT220"},
    {"\x1B[8~", 0x4FE0, "End, rxvt"},
    {"\x1B[5~", 0x49E0, "PgUp"},
    {"\x1B[6~", 0x51E0, "PgDn"},
    {"\x1B[2~", 0x52E0, "Ins"},
    {"\x1B[3~", 0x53E0, "Del"},
    {"\x1B[1;5H", 0x77E0, "Ctrl-Home"},
    {"\x1B[7^", 0x77E0, "Ctrl-Home, rxvt"},
    {"\x1B[6;5~", 0x76E0, "Ctrl-PgDn"},
    {"\x1B[3;5~", 0x93E0, "Ctrl-Del"},
    {"\x1B[5;3~", 0x9900, "Alt-PgUp"},
    // Function keys in the xterm, VT220 and Linux console forms.
    {"\x1BOP", 0x3B00, "F1"},
    {"\x1B[11~", 0x3B00, "F1, VT220"},
    {"\x1B[[A", 0x3B00, "F1, Linux console"},
    {"\x1B[[E", 0x3F00, "F5, Linux console"},
    {"\x1BOS", 0x3E00, "F4"},
    {"\x1B[15~", 0x3F00, "F5"},
    {"\x1B[17~", 0x4000, "F6"},
    {"\x1B[21~", 0x4400, "F10"},
    {"\x1B[23~", 0x8500, "F11"},
    {"\x1B[24~", 0x8600, "F12"},
    {"\x1B[1;2P", 0x5400, "Shift-F1"},
    {"\x1BO2P", 0x5400, "Shift-F1, older form"},
    {"\x1B[11$", 0x5400, "Shift-F1, rxvt"},
    {"\x1B[1;5P", 0x5E00, "Ctrl-F1"},
    {"\x1B[11^", 0x5E00, "Ctrl-F1, rxvt"},
    {"\x1B[1;3P", 0x6800, "Alt-F1"},
    {"\x1B[1;9P", 0x6800, "Meta-F1 as Alt"},
    {"\x1B[15;2~", 0x5800, "Shift-F5"},
    {"\x1B[21;5~", 0x6700, "Ctrl-F10"},
    {"\x1B[21;3~", 0x7100, "Alt-F10"},
    {"\x1B[23;2~", 0x8700, "Shift-F11"},
    {"\x1B[24;2~", 0x8800, "Shift-F12"},
    {"\x1B[23;5~", 0x8900, "Ctrl-F11"},
    {"\x1B[24;5~", 0x8A00, "Ctrl-F12"},
    {"\x1B[23;3~", 0x8B00, "Alt-F11"},
    {"\x1B[24;3~", 0x8C00, "Alt-F12"},
    {"\x1B[1;6P", 0x5E00, "Ctrl-Shift-F1: Ctrl wins"},
    {"\x1B[1;7P", 0x6800, "Ctrl-Alt-F1: Alt wins"},
    // Characters beyond ASCII come in UTF-8 and go to the PC's code page.
    {"\xC3\xA9", 0x0082, "e acute"},
    {"\xC2\xA3", 0x009C, "pound sign"},
    {"\xE2\x96\x91", 0x00B0, "light shade"},
    {"\xFF", 0x00FF, "a byte that is not UTF-8 is taken as CP437"},
};

TEST(TerminalKeys, SequencesGiveTheBiosKeystrokes) {
  for (const KeyCase& c : kKeys) {
    std::string bytes = c.bytes;
    // False says that nothing more is coming, so a lone Escape must be settled as the Esc key
    // instead of being held back as a possible prefix.
    TerminalKeyParse r = parseTerminalKey(bytes, false);
    EXPECT_EQ(r.kind, TerminalInput::Key) << c.what;
    EXPECT_EQ(hex(r.key), hex(c.key)) << c.what;
    EXPECT_EQ(r.length, bytes.size()) << c.what;
  }
}

TEST(TerminalKeys, AKeyFollowedByMoreTakesOnlyItsOwnBytes) {
  for (const KeyCase& c : kKeys) {
    std::string own = c.bytes;
    // The added q must stay unread for the next call. Three entries are skipped below because they
    // would join with it. Escape Escape is not one of them: before q it is Alt-Esc and takes two
    // bytes, though before [A it is part of Alt-Up.
    std::string bytes = own + "q";
    TerminalKeyParse r = parseTerminalKey(bytes, true);
    // An Escape followed by a letter is Alt with that letter.
    if (own == "\x1B" || own == "\x1B[" || own == "\x1BO") continue;
    EXPECT_EQ(r.kind, TerminalInput::Key) << c.what;
    EXPECT_EQ(hex(r.key), hex(c.key)) << c.what;
    EXPECT_EQ(r.length, own.size()) << c.what;
  }
}

TEST(TerminalKeys, BeginningsOfSequencesWaitForTheRestWhileMoreMayCome) {
  for (const char* bytes : {"\x1B", "\x1B[", "\x1B[1;5", "\x1BO", "\x1B\x1B", "\x1B\x1B[", "\x1B[[", "\xC3", "\xE2\x96"}) {
    // The same bytes are tried with both flags: waiting is right only while more may come,
    // otherwise a key would hang. Printing from the second byte keeps the raw Escape out of the
    // failure text.
    EXPECT_EQ(parseTerminalKey(bytes, true).kind, TerminalInput::NeedMore) << bytes + 1;
    EXPECT_NE(parseTerminalKey(bytes, false).kind, TerminalInput::NeedMore) << bytes + 1;
  }
  // With no bytes there is nothing to take or skip, whatever the flag says.
  EXPECT_EQ(parseTerminalKey("", false).kind, TerminalInput::NeedMore);
}

TEST(TerminalKeys, SequencesThatAreNoKeyAreDroppedWhole) {
  struct Case {
    const char* bytes;
    size_t length;
    const char* what;
  };
  // This is 42 bytes long; the parser is expected to give up after 34 and leave 8 digits. The
  // string must outlive the table below, which keeps a pointer into it.
  const std::string endless = "\x1B[" + std::string(40, '1');
  const Case cases[] = {
      {"\x1B[200~", 6, "start of a bracketed paste"},
      {"\x1B[I", 3, "focus in"},
      {"\x1B[?1;2c", 7, "a device report"},
      {"\x1B[99~", 5, "an unknown key number"},
      {"\x1B[1;5", 5, "cut short, nothing follows"},
      {"\x1B[1\r", 3, "cut short by a control character"},
      {"\xE2\x82\xAC", 3, "the euro sign, which the code page lacks"},
      {"\xE2\x98\xBA", 3, "a symbol that is a control character on the PC"},
      {endless.c_str(), 34, "a sequence too long to be a key"},
  };
  for (const Case& c : cases) {
    TerminalKeyParse r = parseTerminalKey(c.bytes, false);
    // Skip still carries a length, so the caller can move past the bytes. In the case cut short by
    // a carriage return the length is 3 of 4, which leaves the return to be read as Enter. The
    // smiling face is dropped because it is code 1 in the page, which would pass for a control
    // key.
    EXPECT_EQ(r.kind, TerminalInput::Skip) << c.what;
    EXPECT_EQ(r.length, c.length) << c.what;
  }
  // An endless sequence is given up even while more may come.
  EXPECT_EQ(parseTerminalKey(endless, true).kind, TerminalInput::Skip);
}

TEST(TerminalMouse, ReportsBecomeEventsWithTheButtonsHeld) {
  // A report is Escape [ < code ; column ; row, ending in M for a press or a move and m for a
  // release. In the code, 32 marks a move, 16 the Ctrl key and 64 the wheel. A move reports the
  // buttons still held but none as changed.
  struct Case {
    const char* bytes;
    uint8_t heldBefore;
    bool used;
    MouseEvent expected;   // column, row, buttons, changed, pressed
    const char* what;
  };
  const Case cases[] = {
      {"\x1B[<0;10;5M", 0, true, {10, 5, kMouseLeft, kMouseLeft, true}, "left press"},
      {"\x1B[<0;10;5m", kMouseLeft, true, {10, 5, 0, kMouseLeft, false}, "left release"},
      {"\x1B[<2;80;25M", 0, true, {80, 25, kMouseRight, kMouseRight, true}, "right press"},
      {"\x1B[<32;12;6M", kMouseLeft, true, {12, 6, kMouseLeft, 0, false}, "a move with the left held"},
      {"\x1B[<16;3;4M", 0, true, {3, 4, kMouseLeft, kMouseLeft, true}, "Ctrl does not change the button"},
      {"\x1B[<64;3;4M", 0, false, {}, "the wheel is not used"},
  };
  for (const Case& c : cases) {
    TerminalKeyParse r = parseTerminalKey(c.bytes, false);
    // Even the wheel must parse as a mouse report, so that its bytes are taken whole; only the
    // second step turns it down.
    ASSERT_EQ(r.kind, TerminalInput::Mouse) << c.what;
    EXPECT_EQ(r.length, std::string(c.bytes).size()) << c.what;
    MouseEvent e;
    ASSERT_EQ(mouseEventOfReport(r, c.heldBefore, &e), c.used) << c.what;
    if (!c.used) continue;
    EXPECT_EQ(e.column, c.expected.column) << c.what;
    EXPECT_EQ(e.row, c.expected.row) << c.what;
    EXPECT_EQ(e.buttons, c.expected.buttons) << c.what;
    EXPECT_EQ(e.changed, c.expected.changed) << c.what;
    EXPECT_EQ(e.pressed, c.expected.pressed) << c.what;
  }
  // Cut short: more may come, or it is dropped.
  EXPECT_EQ(parseTerminalKey("\x1B[<0;10", true).kind, TerminalInput::NeedMore);
  EXPECT_EQ(parseTerminalKey("\x1B[<0;10", false).kind, TerminalInput::Skip);
  EXPECT_EQ(parseTerminalKey("\x1B[<0;1;2;3M", false).kind, TerminalInput::Skip);
}

TEST(TerminalKeys, EscapeBeforeAnythingElseIsEscThenThatKey) {
  TerminalKeyParse r = parseTerminalKey("\x1B\xC3\xA9", true);
  EXPECT_EQ(r.kind, TerminalInput::Key);
  EXPECT_EQ(hex(r.key), hex(kBiosEscape));
  // Only the Escape is taken, so the next call finds C3 A9 and gives the accented letter.
  EXPECT_EQ(r.length, 1u);
}

TEST(TerminalColours, AttributesMapToTheTerminalsColours) {
  // In an attribute, bits 0 to 2 are the foreground, bit 3 intensity, bits 4 to 6 the background
  // and bit 7 blink. The PC has blue in bit 0 and red in bit 2, the terminal the reverse, so 0x36
  // (foreground 6, background 3) becomes 3 on 6. With 16 colours intensity adds 8: 0x0E has
  // foreground 6 + 8, which becomes 3 + 8 = 11.
  struct Case {
    uint8_t attr;
    int colours;
    bool blinks;
    TerminalStyle style;
    const char* what;
  };
  auto colour = [](int fg, int bg) {
    TerminalStyle s;
    s.foreground = fg;
    s.background = bg;
    return s;
  };
  // Takes the style by value and returns the changed copy, so calls can be nested to set several
  // flags.
  auto with = [](TerminalStyle s, bool TerminalStyle::*flag) {
    s.*flag = true;
    return s;
  };
  TerminalStyle plain;
  const Case cases[] = {
      {0x17, 16, true, colour(7, 4), "grey on blue"},
      {0x1F, 16, true, colour(15, 4), "intense foreground is the bright colour"},
      {0x36, 16, true, colour(3, 6), "brown on cyan: the PC's order differs from the terminal's"},
      {0x4F, 16, true, colour(15, 1), "white on red"},
      {0x0E, 16, true, colour(11, 0), "yellow"},
      {0xCF, 16, true, with(colour(15, 1), &TerminalStyle::blink), "blink where the terminal blinks"},
      {0xCF, 16, false, colour(15, 9), "bright background where it does not"},
      {0x1F, 8, true, with(colour(7, 4), &TerminalStyle::bold), "8 colours: intensity is bold"},
      {0xCF, 8, false, with(colour(7, 1), &TerminalStyle::bold), "8 colours, no blink: the bit is lost"},
      {0x07, 0, true, plain, "monochrome normal"},
      {0x0F, 0, true, with(plain, &TerminalStyle::bold), "monochrome bright"},
      {0x70, 0, true, with(plain, &TerminalStyle::reverse), "monochrome reverse"},
      {0x01, 0, true, with(plain, &TerminalStyle::underline), "monochrome underline"},
      {0x09, 0, true, with(with(plain, &TerminalStyle::underline), &TerminalStyle::bold), "bright underline"},
      {0x00, 0, true, with(plain, &TerminalStyle::hidden), "monochrome invisible"},
      {0xF0, 0, true, with(with(plain, &TerminalStyle::reverse), &TerminalStyle::blink), "reverse blinking"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalStyleFor(c.attr, c.colours, c.blinks), c.style) << c.what;
}

TEST(TerminalCursor, TheShapeChoosesNormalOrBlockAndTheHiddenBitHides) {
  // The mode is 0 for no cursor, 1 for the normal one and 2 for a block.
  struct Case {
    bool visible;
    uint8_t start, end;
    int mode;
  };
  const Case cases[] = {
      {true, 6, 7, 1},      // the usual underline
      {true, 5, 7, 1},
      {true, 4, 7, 2},      // half a cell: a block
      {true, 0, 7, 2},
      {true, 0x20, 7, 0},   // the BIOS hidden bit
      {true, 7, 6, 0},      // start below end shows nothing on a VGA
      {false, 6, 7, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminalCursorFor(c.visible, c.start, c.end), c.mode) << int(c.start) << "-" << int(c.end);
}

TEST(TerminalNotice, SaysWhatSizeIsNeededAndWhatItIsInTheLinesTheTerminalHas) {
  using Lines = std::vector<std::string>;
  struct Case {
    int rows, width, height;
    Lines shown;
  };
  // The fullest wording that fits both width and height is expected. The long sentence has 64
  // characters, so it fits 80 columns but is split at 60 into lines of 46 and 17. At 40 x 1 only
  // one line is free, so the short form of 25 characters is used. At width 5 the cut "80 x " also
  // loses its trailing blank, and at width 0 one character still remains.
  const Case cases[] = {
      {43, 80, 30, {"Make the terminal at least 80 x 43 characters; it is now 80 x 30"}},
      {25, 60, 25, {"Make the terminal at least 80 x 25 characters;", "it is now 60 x 25"}},
      {25, 40, 25, {"Make the terminal at least 80 x 25", "characters; it is now 40 x 25"}},
      {25, 40, 1, {"Needs 80 x 25, now 40 x 1"}},
      {25, 20, 10, {"Needs 80 x 25", "now 20 x 10"}},
      {25, 10, 5, {"80 x 25", "now 10 x 5"}},
      {25, 8, 5, {"80 x 25", "8 x 5"}},
      // Too small for every form: the barest, cut.
      {25, 20, 1, {"80 x 25"}},
      {25, 5, 1, {"80 x"}},
      {25, 0, 0, {"8"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminalSizeNotice(c.rows, c.width, c.height), c.shown) << c.width << " x " << c.height;
}

TEST(TerminalNotice, AsksATerminalTooSmallForTheScreenModeToGrowAndNeverToShrink) {
  struct Case {
    int rows, width, height;
    const char* request;
  };
  // The request names rows first, then columns, each the larger of what is needed and what is
  // there. For 43 rows in a 132 x 30 window that is 43 and 132. When both already suffice the
  // request is empty.
  const Case cases[] = {
      {50, 80, 25, "\033[8;50;80t"},
      {43, 132, 30, "\033[8;43;132t"},   // wider already: stays as wide
      {25, 60, 40, "\033[8;40;80t"},     // taller already: stays as tall
      {25, 80, 25, ""},
      {43, 100, 60, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminalSizeRequest(c.rows, c.width, c.height), c.request) << c.rows << " in " << c.width << " x " << c.height;
}

}  // namespace
