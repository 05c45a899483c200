/*
 * Computes a message box's client and label sizes from measured text metrics alone, with no window
 * calls.
 */
#include "common/message_box_layout.h"

#include <algorithm>

namespace velmar {

MessageBoxSize messageBoxSize(const MessageBoxMetrics& m, int widthLimit, int lineBreaks) {
  MessageBoxSize s;
  const long long widened = static_cast<long long>(m.textWidth) * 3 / 2;  // trunc(w * 1.5)
  s.labelHeight = m.lineHeight;
  if (m.textWidth <= widthLimit) {
    s.clientWidth = std::max(kMessageBoxMinWidth, static_cast<int>(widened) + m.iconColumn + m.rightMargin);
  } else {
    s.clientWidth = m.iconColumn + widthLimit + m.rightMargin;
    // Example: textWidth 400 and limit 322 give widened 600, and 600/322+1 = 2 lines; a limit of
    // zero or less counts as one line.
    const long long lines = widthLimit > 0 ? widened / widthLimit + 1 : 1;
    s.labelHeight = static_cast<int>(lines * m.lineHeight);
  }
  s.labelWidth = s.clientWidth - m.iconColumn - m.rightMargin;
  s.labelHeight += (lineBreaks + 1) * m.lineHeight;
  s.clientHeight = s.labelHeight + m.buttonBar;
  return s;
}

}  // namespace velmar
