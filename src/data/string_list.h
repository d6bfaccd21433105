// A list of text lines, each of which may carry an object: what list boxes, combo boxes and
// check lists of the module show, with the value behind each line (a `TObjVar`, a `TCdVar` ...).
// The list owns the objects: clearing it or destroying it frees them, so a list filled by a
// query never leaks its holders.
//
//   StringList kinds;
//   kinds.add("1, ОМС (01.05.2020 - 31.05.2020)", std::make_unique<TCdVar>(17));
//   auto* kind = kinds.objectAs<TCdVar>(0);   // null when line 0 carries another class
//
// Indexes are 0-based; an index out of range throws std::out_of_range.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The base of every object a line can carry.
class ListObject {
 public:
  virtual ~ListObject() = default;
};

class StringList {
 public:
  struct Item {
    std::string text;
    std::unique_ptr<ListObject> object;  // may be null
  };

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // Appends a line and returns its index.
  std::size_t add(std::string text, std::unique_ptr<ListObject> object = nullptr) {
    items_.push_back({std::move(text), std::move(object)});
    return items_.size() - 1;
  }
  // Frees every object and removes every line.
  void clear() { items_.clear(); }

  const std::string& text(std::size_t index) const { return items_.at(index).text; }
  ListObject* object(std::size_t index) const { return items_.at(index).object.get(); }
  // The object of a line as class T; null when the line carries none or another class.
  template <typename T>
  T* objectAs(std::size_t index) const {
    return dynamic_cast<T*>(object(index));
  }
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};
