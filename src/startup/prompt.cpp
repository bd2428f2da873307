// The start-up's text prompt.
#include "startup/prompt.h"

#include "platform/clock.h"
#include "platform/screen.h"
#include "macro/nextkey.h"
#include "startup/init.h"
#include "startup/messages.h"

namespace {

constexpr int kPromptRow = 1;
constexpr uint8_t kPromptAttr = 0x07;

void drawPrompt(const std::string& head, const std::string& answer) {
  std::string line = head + answer;
  // Long answers scroll so that the end stays visible.
  if (line.size() >= static_cast<size_t>(kScreenColumns)) line = line.substr(line.size() - (kScreenColumns - 1));
  int cursor = static_cast<int>(line.size());
  line.resize(kScreenColumns, ' ');
  screenWrite(kPromptRow, 0, line, kPromptAttr);
  screenSetCursor(kPromptRow, cursor);
  screenShowCursor(true);
  screenFlush();
}

}  // namespace

std::string promptForText(int messageNumber, std::string_view pattern) {
  std::string head = messageText(messageNumber);
  if (!pattern.empty()) head += " [" + std::string(pattern) + "]";
  head += ": ";
  std::string answer;
  for (;;) {
    drawPrompt(head, answer);
    // Not the main loop's fetch: a key script that ends here ends the run
    // at the prompt.
    int key = nextKey();
    if (key == 13) break;
    if (key == 27 || key < 0) {
      answer.clear();
      break;
    }
    if (key == 8) {
      if (!answer.empty()) answer.pop_back();
      continue;
    }
    if (key >= 32 && key <= 255 && answer.size() < kMaxAnswer) {
      answer += static_cast<char>(key);
      continue;
    }
    soundBeep();
  }
  screenFill({kPromptRow, 0, kPromptRow, kScreenColumns - 1}, ' ', kPromptAttr);
  return answer;
}
