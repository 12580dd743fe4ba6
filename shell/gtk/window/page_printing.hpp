#pragma once

#include <optional>
#include <string>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Prints the view's page through the desktop's print dialog: from Ctrl+P and the context menu,
// and when the page calls window.print(). Nothing is printed without the dialog. The printer and
// page settings chosen in the dialog are kept for the rest of the run.
class PagePrinting {
 public:
  // `test_pdf`, test builds only: the dialog step answers itself by printing to this PDF file
  // through the print-to-file printer, and appends a line to the file `<test_pdf>.log`.
  PagePrinting(WebKitWebView* view, std::optional<std::string> test_pdf);
  PagePrinting(const PagePrinting&) = delete;
  PagePrinting& operator=(const PagePrinting&) = delete;
  ~PagePrinting();

  void print();

 private:
  void run(WebKitPrintOperation* operation);

  WebKitWebView* view_;  // null once the view is gone
  std::optional<std::string> test_pdf_;
  GObjectPtr<GtkPrintSettings> settings_;
  GObjectPtr<GtkPageSetup> page_setup_;
};

}  // namespace vorn::gtk
