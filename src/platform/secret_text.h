#pragma once
// Text that held a password: overwritten before it is freed, and grown without leaving a copy
// behind in the block it outgrew.

#include <algorithm>
#include <cstddef>

namespace marvesk::platform {

// Overwrites every character in a way the compiler may not leave out, then empties the text.
template <typename Text>
void WipeSecret(Text& text) {
  volatile auto* characters = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) characters[i] = 0;
  text.clear();
}

template <typename Text>
void AppendSecret(Text& text, typename Text::value_type character) {
  if (text.size() == text.capacity()) {
    Text bigger;
    bigger.reserve(std::max<std::size_t>(64, 2 * text.capacity()));
    bigger.append(text);
    WipeSecret(text);
    text.swap(bigger);
  }
  text.push_back(character);
}

}  // namespace marvesk::platform
