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
  request.fetch = engineNextKey;
  EditResult result = editLineWith(request);
  return result.accepted ? result.text : std::string();
}
