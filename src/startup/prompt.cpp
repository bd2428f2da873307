// The start-up's questions on the line editor.
#include "startup/prompt.h"

#include <algorithm>

#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/layout.h"
#include "screen/panel.h"
#include "startup/init.h"
#include "startup/messages.h"

std::string promptForText(int messageNumber, std::string_view pattern) {
  std::string prompt = messageText(messageNumber);
  if (!pattern.empty()) prompt += " [" + std::string(pattern) + "]";
  prompt += ": ";
  EditRequest request;
  request.kind = EditKind::kQuestion;
  request.prompt = prompt;
  // The engine's key fetch, not the main loop's: a key script that runs
  // out here ends the run at the question, which the screen then shows.
  EditResult result = editLineWith(request);
  return result.accepted ? result.text : std::string();
}

// One key for a question on the panel's prompt line.
int askOneKey(const std::string& question) {
  int row = screenLayout.panel.top + 1;
  uint8_t colour = colourAttribute(kColourPanel);
  screenFill(ScreenRect{row, 0, row, kScreenColumns - 1}, ' ', colour);
  screenWrite(row, 0, question, colour);
  screenSetCursor(row, std::min(int(question.size()), kScreenColumns - 1));
  screenFlush();
  int key = kKeyNone;
  do key = nextKey();
  while (key == kKeyNone || key == kKeyDone);
  repaintPanel();
  return key;
}
