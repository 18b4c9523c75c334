#include "declaration/distinct_tins.h"

#include "text/text.h"

void DistinctTins::Add(std::string_view text) {
  // Two texts are equal with case ignored exactly when their folded forms
  // are equal byte for byte; a folded form already held is not copied.
  key_.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    key_[i] = static_cast<char>(FoldCase(static_cast<unsigned char>(text[i])));
  folded_.insert(key_);
}
