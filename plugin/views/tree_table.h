// A table whose first column is indented with connector marks by depth.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "sdk/terminal/table.h"

namespace kt::views {

struct Node {
  std::vector<std::string> Data;  // first cell gets the connector prefix
  std::vector<Node> Children;
};

// An output buffer that appends to a string: a tree of thousands of rows is
// printed into one before it becomes a cell of the outer table, and a string
// stream would copy it again at every growth.
class StringWriter : public std::streambuf {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) out_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    out_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::string& out_;
};

class TreeTable {
 public:
  TreeTable(std::ostream& writer, std::vector<std::string> headers);
  void Add(Node node);
  // Adds every row to the inner table, then prints it. The nodes' texts
  // move into the rows: the tree is printed once.
  void Print();

 private:
  void printNode(Node& node, std::vector<std::string>& prefix, const std::string& indent, bool last);

  std::vector<Node> nodes_;
  std::unique_ptr<sdk::terminal::Table> t_;
};

}  // namespace kt::views
