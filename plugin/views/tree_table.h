// A table whose first column is indented with connector marks by depth.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "sdk/terminal/table.h"

namespace kt::views {

struct Node {
  std::vector<std::string> Data;  // first cell gets the connector prefix
  std::vector<Node> Children;
};

class TreeTable {
 public:
  TreeTable(std::ostream& writer, std::vector<std::string> headers);
  void Add(Node node);
  // Adds every row to the inner table, then prints it.
  void Print();

 private:
  void printNode(const Node& node, std::vector<std::string>& prefix, bool last);

  std::vector<Node> nodes_;
  std::unique_ptr<sdk::terminal::Table> t_;
};

}  // namespace kt::views
