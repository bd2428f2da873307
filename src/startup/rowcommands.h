// Commands 3088 (insert rows) and 3089 (delete rows) of the third group:
// the range prompt, the messages, the recalculation and the redraw around
// the row edits of data/rows.h.
//
// Owns their registration table. Asks through POINT mode (screen/ready.h),
// shows messages through the message path.
#pragma once

constexpr int kMsgInsertRowsPrompt = 281;
constexpr int kMsgDeleteRowsPrompt = 282;
constexpr int kMsgFixedRows = 283;
constexpr int kMsgNoRoomForRows = 289;

// 3088 and 3089: 0 once the rows were asked for (done or refused), 2 when
// the prompt was cancelled.
int insertRowsCommand(int number);
int deleteRowsCommand(int number);

// Fills the two slots (installBuiltInCommands calls it).
bool registerRowCommands();
