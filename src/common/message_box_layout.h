#pragma once
// The size of a message box from the metrics of its text, so every window
// implementation lays boxes out alike and the arithmetic is tested once.

namespace velmar {

struct MessageBoxMetrics {
  int textWidth = 0;    // the whole text on one line, in the label's font
  int lineHeight = 0;   // one line of the label
  int iconColumn = 0;   // width left of the label
  int rightMargin = 0;  // width right of the label
  int buttonBar = 0;    // height of the button bar
};

struct MessageBoxSize {
  int clientWidth = 0;
  int labelWidth = 0;
  int labelHeight = 0;
  int clientHeight = 0;
  friend bool operator==(const MessageBoxSize&, const MessageBoxSize&) = default;
};

inline constexpr int kMessageBoxMinWidth = 180;

// A text that fits the limit gets one and a half times its width (at least
// the minimum box width); a longer one wraps at the limit, with one line per
// limit's worth of that width. Every line break of the text (`lineBreaks`
// carriage returns) adds a line, and the label gets one more line of room.
MessageBoxSize messageBoxSize(const MessageBoxMetrics& m, int widthLimit, int lineBreaks);

}  // namespace velmar
