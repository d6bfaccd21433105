// A rule that gives a registry row, as it is written, the values a later step of the pipeline
// would otherwise read back and rewrite row by row. The engine starts it for each kind it
// calculates before the loaders run (KindRun::rowRule); KindRun::Insert applies it to every row
// it writes, and the step that owns the rule finishes what the rows could not carry.
//
//   class MyRule : public KindRowRule {
//     void Begin(KindRun& run) override { ... }                 // a new kind: forget the last
//     void Apply(KindRun& run, TReeRec& rec) override { ... }   // throws on failure
//   };
#pragma once

class KindRun;
struct TReeRec;

class KindRowRule {
 public:
  virtual ~KindRowRule() = default;
  virtual void Begin(KindRun& run) = 0;
  virtual void Apply(KindRun& run, TReeRec& rec) = 0;
};
