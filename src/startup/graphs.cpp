// The graphs in the run.
#include "startup/graphs.h"

#include <string>

#include "graph/picture.h"
#include "graph/show.h"
#include "macro/commands.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "startup/commands.h"
#include "platform/files.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/prompt.h"

namespace {

std::string g_graphDumpPath;

}  // namespace

bool runGraphDevice(bool colourGraph, GraphDevice* out) {
  GraphDisplayClass display{run.isVga, run.isEga, run.isColour, run.isHercules};
  return screenGraphDevice(display, colourGraph, run.colourSet != ColourSet::kMono, out);
}

namespace {

// Any key ends the graph; a macro can give it too.
int graphKey() {
  int key;
  do key = nextKey();
  while (key == kNoKey);
  return key;
}

}  // namespace

void showCurrentGraph() {
  GraphRecord record = currentGraph();
  GraphDevice device;
  if (!runGraphDevice((record.options3 & kOptColour) != 0, &device) || !showGraph(record, device, graphKey))
    soundBeep();
}

int drawGraphCommand() {
  showCurrentGraph();
  return kResultClose;
}

namespace {

constexpr int kMsgGraphName = 264;
constexpr int kMsgPictureFile = 271;

}  // namespace

int savePictureCommand() {
  std::string answer = promptForText(kMsgPictureFile, "*.PIC");
  if (answer.empty()) return kResultStay;
  if (pathExtension(answer).empty()) answer += ".PIC";
  int error = 0;
  switch (saveGraphPicture(answer, &error)) {
    case GraphFileResult::kWritten: break;
    case GraphFileResult::kNoGraph: soundBeep(); break;
    case GraphFileResult::kWriteFailed:
      if (error == kDiskFull) showMessage(kMsgNotEnoughDisk);
      else showMessageWithName(kMsgCantOpenFile, answer);
      break;
  }
  return kResultStay;
}

int viewNamedGraphCommand() {
  std::string name = promptForText(kMsgGraphName, "");
  if (name.empty()) return kResultBack;
  GraphRecord record;
  if (!namedGraph(name, &record)) {
    soundBeep();
    return kResultBack;
  }
  setCurrentGraph(record);
  showCurrentGraph();
  return kResultBack;
}

void installGraphHooks() {
  readyHooks.drawGraph = showCurrentGraph;
  setTextScreenClaimHook(releaseGraph);
}

void setGraphDumpPath(std::string_view path) { g_graphDumpPath = std::string(path); }

bool writeGraphDump() {
  if (g_graphDumpPath.empty()) return true;
  GraphDevice device;
  GraphRecord record = currentGraph();
  // Without graphics on this display the dump is drawn as on a VGA.
  if (!runGraphDevice((record.options3 & kOptColour) != 0, &device))
    screenGraphDevice(GraphDisplayClass{true, false, true, false}, (record.options3 & kOptColour) != 0, true, &device);
  int error = 0;
  switch (saveGraphPng(g_graphDumpPath, device, &error)) {
    case GraphFileResult::kWritten: return true;
    case GraphFileResult::kNoGraph:
      consoleError("talyx: no graph to write to " + g_graphDumpPath + ": the current graph has no data\n");
      return false;
    case GraphFileResult::kWriteFailed: break;
  }
  consoleError("talyx: cannot write the graph to " + g_graphDumpPath + "\n");
  return false;
}

namespace {

constexpr BuiltInCommandEntry kGraphCommands[] = {
    {1026, [](int) { return savePictureCommand(); }},
    {1027, [](int) { return viewNamedGraphCommand(); }},
    {4000, [](int) { return drawGraphCommand(); }},
};

}  // namespace

bool registerGraphCommands() { return registerBuiltInCommands(kGraphCommands); }

namespace {

// {GRAPHON [name[, NODISPLAY]]}: the named graph's settings become the
// current ones (none named: the current graph), and the graph stays on the
// screen while the macro goes on; with NODISPLAY the settings only change.
// In MENU mode the error beep. A name that names no graph, or a second
// argument other than NODISPLAY, fails the command.
int graphOn(const CommandCall& call) {
  if (panelState.mode == kModeMenu) {
    errorBeep();
    return kKeyDone;
  }
  MacroArguments args;
  int count = call.hasArgument ? splitArguments(call.argument, &args) : 0;
  if (count > 2) return kCommandFailed;
  bool display = true;
  if (count == 2) {
    std::string word = stringArgument(args.item[1].text);
    for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (word != "NODISPLAY") return kCommandFailed;
    display = false;
  }
  if (count >= 1) {
    GraphRecord record;
    if (!namedGraph(stringArgument(args.item[0].text), &record)) return kCommandFailed;
    setCurrentGraph(record);
  }
  if (!display) return kKeyDone;
  if (graphHeld()) releaseGraph();
  GraphRecord record = currentGraph();
  GraphDevice device;
  if (!runGraphDevice((record.options3 & kOptColour) != 0, &device) || !holdGraph(record, device)) errorBeep();
  return kKeyDone;
}

// {GRAPHOFF}: a graph that {GRAPHON} left on the screen goes, and the text
// screen comes back.
int graphOff(const CommandCall&) {
  if (graphHeld()) releaseGraph();
  return kKeyDone;
}

constexpr MacroCommandEntry kGraphMacroCommands[] = {
    {940, "GRAPHON", graphOn},
    {947, "GRAPHOFF", graphOff},
};

}  // namespace

bool registerGraphMacroCommands() { return registerMacroCommands(kGraphMacroCommands); }
