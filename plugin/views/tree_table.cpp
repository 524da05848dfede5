#include "plugin/views/tree_table.h"

#include <utility>

namespace kt::views {

TreeTable::TreeTable(std::ostream& writer, std::vector<std::string> headers)
    : t_(sdk::terminal::NewTable(writer, std::move(headers))) {}

void TreeTable::Add(Node node) { nodes_.push_back(std::move(node)); }

void TreeTable::Print() {
  std::vector<std::string> prefix;
  for (std::size_t i = 0; i < nodes_.size(); ++i) printNode(nodes_[i], prefix, i + 1 == nodes_.size());
  t_->Print();
}

// `prefix` holds the connector of each level above the node; it is as it
// was when the call returns.
void TreeTable::printNode(const Node& node, std::vector<std::string>& prefix, bool last) {
  std::string indent;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    indent += prefix[i];
    indent += i + 1 == prefix.size() ? "__" : "  ";
  }
  if (node.Data.empty()) {
    t_->Add({indent});
  } else {
    std::vector<std::string> row;
    row.reserve(node.Data.size());
    row.push_back(indent + node.Data[0]);
    row.insert(row.end(), node.Data.begin() + 1, node.Data.end());
    t_->Add(std::move(row));
  }
  if (node.Children.empty()) return;
  const bool blankAbove = last && !prefix.empty();
  std::string above;
  if (blankAbove) {
    above = std::move(prefix.back());
    prefix.back().assign(1, ' ');
  }
  prefix.emplace_back("|");
  for (std::size_t i = 0; i < node.Children.size(); ++i)
    printNode(node.Children[i], prefix, i + 1 == node.Children.size());
  prefix.pop_back();
  if (blankAbove) prefix.back() = std::move(above);
}

}  // namespace kt::views
