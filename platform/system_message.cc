/*
 * Trims from the back, one byte at a time, then puts back a single stop if it dropped any.
 */
#include "platform/system_message.h"

std::string BoxedSystemMessage(std::string_view message) {
  bool stop = false;
  while (!message.empty()) {
    const char last = message.back();
    if (last == '.')
      stop = true;
    else if (last != '\r' && last != '\n' && last != ' ' && last != '\t')
      break;
    message.remove_suffix(1);
  }
  std::string text(message);
  // Text that was only dots and breaks stays empty.
  if (stop && !text.empty())
    text += '.';
  return text;
}
