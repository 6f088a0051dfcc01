// The labelled valid values of a parameter: one entry per value, kept in insertion order by the list that
// the parameter owns. Entries give their value as a VARIANT of their own type and compare a caller's value
// after converting it in place.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <memory>
#include <vector>
#include "dshow/crit_sec.h"

namespace ModuleConfig {

class TYParamLimit {
 public:
  virtual HRESULT GetEntry(VARIANT* value, BSTR* label) const = 0;
  virtual bool IsEqual(VARIANT* value) const = 0;
  virtual ~TYParamLimit() = default;
};

// T is unsigned long (given out as VT_UI4) or bool (VT_I4 0 or 1).
template <typename T>
class TYLimitImpl final : public TYParamLimit {
 public:
  TYLimitImpl(const char* label, T value) : label_(label), value_(value) {}
  HRESULT GetEntry(VARIANT* value, BSTR* label) const override;
  bool IsEqual(VARIANT* value) const override;

 private:
  const char* label_;
  T value_;
};

class TYValidValues {
 public:
  TYValidValues() = default;
  TYValidValues(const TYValidValues&) = delete;
  TYValidValues& operator=(const TYValidValues&) = delete;
  virtual ~TYValidValues() = default;

  void Add(std::unique_ptr<TYParamLimit> entry);
  size_t Count() const;
  const TYParamLimit* At(size_t index) const;

 private:
  mutable CCritSec lock_;
  std::vector<std::unique_ptr<TYParamLimit>> entries_;
};

}  // namespace ModuleConfig
