// A report: a template, the named datasets the caller feeds it and the value event that answers
// its variables; prepare() lays it out into pages.
//
//   report::Report r;
//   r.loadFromFile(file);                               // TemplateError when it cannot be read
//   report::UserDataSet lines(n);
//   r.addDataset("frxUserDataSet", lines);
//   r.setValueEvent([&](const std::string& name, var::Variant& value) {
//     if (name == "Str") value = text[lines.recNo()];
//   });
//   auto doc = r.prepare();                             // ReportError when it cannot be laid out
//
// Printing order per page of the template: the report title, the page header (on every page),
// each master data band with its header and footer (only when it has rows), the report summary,
// the page footer at the bottom of every page. The pages of the template follow each other.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/report/datasets.h"
#include "platform/report/document.h"
#include "platform/report/template.h"

namespace report {

class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The report's value event: the variable's name as the template writes it and its value,
// Null until the event sets it (a Null prints nothing).
using ValueEvent = std::function<void(const std::string& name, var::Variant& value)>;

class Report {
 public:
  // Reads the template; a template that cannot be read throws TemplateError and leaves the
  // one loaded before.
  void loadFromFile(const std::filesystem::path& file);
  void setTemplate(Template t) { template_ = std::move(t); }
  void unload() { template_.reset(); }
  bool loaded() const { return template_.has_value(); }
  // The loaded template, for finding and binding its objects; null when none is loaded.
  Template* templ() { return template_ ? &*template_ : nullptr; }

  // Datasets by the names the template uses (ASCII case ignored); the caller keeps them.
  void addDataset(const std::string& name, ReportDataSet& dataSet);
  void clearDatasets() { datasets_.clear(); }
  void setValueEvent(ValueEvent event) { valueEvent_ = std::move(event); }
  // The document's title (the preview's caption, the PDF's name); the template's name when
  // not set.
  void setTitle(std::string title) { title_ = std::move(title); }

  // Lays the report out. Without a template the report is one empty A4 page. Throws
  // ReportError naming the template when a band names a dataset that was not given, a field
  // is missing or a sum names no master data band of its page.
  std::unique_ptr<Document> prepare();

 private:
  std::optional<Template> template_;
  std::map<std::string, ReportDataSet*> datasets_;  // by lower-case name
  ValueEvent valueEvent_;
  std::optional<std::string> title_;
};

// `value` as a DisplayFormat numeric prints it: "1 234,50" for %2.2n.
std::string formatNumber(const var::Variant& value, const NumberFormat& format);

}  // namespace report
