// The application file: opening it with every check, the companion file,
// loading every section, the message table behind the message catalogue,
// and saving the application back.
//
// Owns `appFile` (the open handles, the base B, the directory, the message
// index and the resident texts), `layoutTexts` (the seven strings behind
// the store layout block) and `titleScreen`. Loading fills the records of
// other modules: the menu resource (menus/resource.h), the add-in table
// (functions/addins.h), the settings block (store/settings.h), the cell
// store (store/cellfunc.h) and the formula list (formula/formulalist.h).
// All file access goes through platform/files.h; messages go through
// startup/messages.h; the end of the engine through fatalExit.
//
// The file's format (the directory, the sections and their records) is
// codec/appformat.h's, and the sections are read and written by
// codec/sections.h; this module puts what they decode into the records of
// the engine and turns their results into messages.
//
// Formula code records. The skeleton may or may not hold the records of
// store columns 537 to 792 (the formula code records of the worksheet
// columns). The loader keeps what the skeleton has and creates nothing
// there; a save writes the skeleton as the store has it, so an application
// built with code records keeps them. The builder writes one record per
// formula of the list (see compiler/builder.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/appformat.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "startup/messages.h"

constexpr int kMessageCacheBytes = 3200;      // the 40 cache slots
constexpr int kTempNamePrefixLength = 2;      // "TY"

// Messages of the application file that are not built in.
constexpr int kMsgWriteFailed = 153;
constexpr int kMsgPressAnyKey = 39;

// The layout texts and the title screen as loaded.
extern LayoutTexts layoutTexts;
extern TitleScreen titleScreen;

struct AppFileState {
  FileHandle file = kNoFile;          // the application file; kNoFile once a fixed one is closed
  FileHandle companion = kNoFile;     // the companion file when the shared sections live there
  bool usesCompanion = false;
  std::string companionPath;          // full path of the companion found
  std::string companionName;          // the name as the application file stores it
  long long fileSize = 0;
  long long base = 0;                 // B
  AppDirectory directory;
  AppDirectory companionDirectory;    // its first three words (S = 0)
  long long companionSize = 0;
  long long sharedBase = 0;           // S
  bool fixedClosed = false;           // fixed application: closed after loading

  // Menu and message section as loaded.
  int16_t lastMenuItem = 0, textPoolSize = 0, residentCount = 0, onFileCount = 0;
  long long menuSectionStart = 0;     // file position of its header (shared file)
  long long menuSectionEnd = 0;       // position after the other texts
  std::vector<MessageIndexEntry> messageIndex;
  std::vector<uint8_t> residentTexts; // residentCount * 80 bytes
  long long onFileTextsPosition = 0;  // position of the other texts (shared file)
  Segment farMemory = 0;              // the DOS memory the menus and messages take

  int settingsLengthInFile = 0;       // the settings block's length as loaded
  long long titleStart = 0, titleEnd = 0;   // file positions of the title screen's stream
  bool loaded = false;
};
extern AppFileState appFile;

// Outcome of the checked forms. kFatal: the message was shown and the
// engine must end; the engine's own entries (openApplication,
// loadApplication) turn it into fatalExit. The checked forms never end the
// process, so tests and the fuzz target can run them.
enum class AppResult : uint8_t { kOk, kFailed, kFatal };

// Opens `run.appPath`: read/write with deny-write when possible, read-only
// shared otherwise (`write` insists on read/write); checks the trailer and
// the directory, resolves the companion file. Every failure has been
// reported when it returns.
AppResult openApplicationChecked(bool write);
bool openApplication(bool write);
// The form the run hooks take (no write wanted).
bool openApplicationForRun();

// The loading steps of the application start, each reading one section.
AppResult loadApplicationChecked();
void loadApplication();
// The application's help file: under its name, beside the application, or
// on PATH (message 7 when it names one that is not there).
void openApplicationHelp();

// Writes the application back (worksheet structure, settings, menu
// states): through a temporary file beside it, or in place when the shared
// sections live in a companion. False after message 382 or 153. A fixed
// application file is never rewritten: true without writing.
bool saveApplication();

// Closes the application and companion files (an application switch, the
// release command). The loaded records stay, and with them the far memory
// they take, until the next load.
void closeApplication();

// The application's message table for the catalogue: resident texts from
// memory, on-file texts from the file (opened briefly when a fixed
// application file was closed). loadApplication installs it.
extern const MessageSource applicationMessageSource;

// The colour of a title line: the formula between the braces is evaluated
// as typed text is (number or formula) and gives a colour-table entry; a
// text that does not evaluate to one keeps the default title attribute.
// Tests may put their own evaluator in; nullptr restores the engine's.
using TitleColourEvaluator = bool (*)(std::string_view formula, int* colourEntry);
void setTitleColourEvaluator(TitleColourEvaluator colourOf);
// Colour-table entries the loader draws with.
constexpr int kColourTitleDefault = 0;
constexpr int kColourLoadTime = 18;
