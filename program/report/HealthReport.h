// The password health report: one line per account that needs attention,
// grouped under its worst problem, worst first, with the counts in the title.
// It prints what is wrong with each password, never the password itself.
#pragma once

#include "ReportDefinition.h"
#include "data/PasswordHealth.h"

// Walks the entries of a health check.
class THealthPipeline : public TppDataPipeline {
 public:
  explicit THealthPipeline(const Health::TReport& report) : report_(report) {}
  bool First() override;
  bool Next() override;
  // "Section" (the worst problem), "Description", "Group", "Problems",
  // "Details".
  QVariant Value(const QString& fieldName) const override;

 private:
  const Health::TReport& report_;
  std::size_t row_ = 0;
};

class THealthReport {
 public:
  explicit THealthReport(const Health::TReport& report);
  THealthReport(const THealthReport&) = delete;
  THealthReport& operator=(const THealthReport&) = delete;

  const Health::TReport& Data;
  THealthPipeline ppHealthPipeline;
  TppReport ppRptHealth{QStringLiteral("ppRptHealth")};
};
