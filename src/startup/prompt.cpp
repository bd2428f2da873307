// The start-up's questions on the line editor.
#include "startup/prompt.h"

#include "screen/entry.h"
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
