#pragma once
// What the document commands need from the accumulation panel: whether an accumulation runs,
// stopping it before another spectrum replaces the accumulation buffer, and handing the panel
// the buffer's record after such a copy.

namespace zev {

class Frame_qel;

class AccumulationLink {
  public:
    virtual ~AccumulationLink() = default;
    virtual bool isRunning() const = 0;
    virtual void stop() = 0;
    // The accumulation document's record was replaced; the panel works on it from now on.
    virtual void takeOverRecord(Frame_qel& record) = 0;
};

}  // namespace zev
