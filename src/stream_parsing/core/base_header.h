// The root of every parsed header record. A header is a plain value that its parser consumer owns and
// refills in place; the engine and navigation keep member-wise copies. Parse starts with Reset and marks the
// record valid only at the end of a complete parse.
#pragma once

namespace SPL {

class BaseHeader {
 public:
  virtual ~BaseHeader() = default;
  virtual void Reset() = 0;
  virtual bool IsValid() const = 0;

 protected:
  BaseHeader() = default;
  BaseHeader(const BaseHeader&) = default;
  BaseHeader& operator=(const BaseHeader&) = default;
};

class BaseHeaderSimple : public BaseHeader {
 public:
  BaseHeaderSimple() = default;
  BaseHeaderSimple(const BaseHeaderSimple&) = default;
  BaseHeaderSimple& operator=(const BaseHeaderSimple&) = default;

  void Reset() override { valid = false; }
  bool IsValid() const override { return valid; }

 protected:
  // The last line of a Parse: `return SetValid(!bits.Overrun());`.
  bool SetValid(bool ok) {
    valid = ok;
    return ok;
  }

  bool valid = false;
};

}  // namespace SPL
