#include "schema/label_runs.h"


namespace veldrin {

std::vector<std::string> label_run(std::string_view prefix, int first, int last, bool padded,
                                   std::string_view suffix) {
  std::vector<std::string> labels;
  for (int n = first; n <= last; ++n)
    labels.push_back(padded ? concat_text(prefix, two_digits(n), suffix)
                            : concat_text(prefix, n, suffix));
  return labels;
}

std::vector<std::string> concat_labels(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> labels;
  for (const auto& part : parts) labels.insert(labels.end(), part.begin(), part.end());
  return labels;
}

}  // namespace veldrin
