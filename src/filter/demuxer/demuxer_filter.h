// The one filter class behind both registered filters, the demultiplexer and the stream parser (the same
// object with its mode flag set). It owns the input pin, the output pin list, the engine's front
// (DataDispatcher), the stream registry and the navigation; its settings (DemuxerConfig) and the
// application's seek callbacks are parts of it. It is the engine's host, making an output pin for every
// stream the engine finds at connection, and the output pins' host.
//
// Locks, outermost first: the filter lock (state, pins, every pin's lock), then the receive lock (the
// streaming path). A seek or a rate change, from any thread, takes the filter lock before anything else.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "config/demuxer_config.h"
#include "demux_engine/dispatch/data_dispatcher.h"
#include "demux_engine/registry/sr_root.h"
#include "demux_engine/seams/engine_host.h"
#include "dshow/base_filter.h"
#include "filter/demuxer/filter_navigation.h"
#include "filter/output/out_pins.h"
#include "filter/output/output_pin_host.h"
#include "filter/seeking/splitter_seeking.h"
#include "navigation/seams/nav_host.h"

namespace DMX {

class CSequentialAllocator;
class DemuxerPinInput;
class DemuxerPinOutput;

class DemuxerFilter final : public CBaseFilter,
                            public ISpecifyPropertyPages,
                            public DemuxerConfig,
                            public DemuxerIMPEGSplitterSeeking,
                            public EngineHost,
                            public OutputPinHost,
                            public NavHost {
 public:
  DemuxerFilter(IUnknown* outer, HRESULT* phr);
  ~DemuxerFilter() override;
  // Construction and Init in one: the filter, or null with the failure in *phr (E_OUTOFMEMORY when the
  // heap gave out). Nothing is thrown, and a filter that fails goes without touching the host's settings.
  static DemuxerFilter* Create(IUnknown* outer, HRESULT* phr);
  // Second step of creation: the input pin, the navigation and the settings of the host program.
  HRESULT Init();
  void SetStreamParser() { streamParser_ = true; }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CBaseFilter
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override;
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // IModuleConfig, under the settings lock; the commit hook copies the edited block into the effective one.
  HRESULT STDMETHODCALLTYPE SetValue(const GUID* id, const VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetValue(const GUID* id, VARIANT* value) override;
  HRESULT ApplyChanges(uint32_t count, const GUID* ids, VARIANT* reason) override;

  // The streaming path and the connection, called by the input pin (see demuxer_streaming.cpp).
  HRESULT CompleteConnect(IPin* peer);
  HRESULT BreakConnect();
  HRESULT Receive(IMediaSample* sample, REFERENCE_TIME absoluteStart, REFERENCE_TIME requestedStart);
  HRESULT EndOfStream();
  HRESULT BeginFlush();
  HRESULT EndFlush();
  // A read or parse error of the pull worker: unless flushing or stopping, the graph hears EC_ERRORABORT
  // and the outputs end.
  void OnStreamError(HRESULT hr, bool flushing);
  // After every repositioning of the pull worker.
  int BroadcastNewSegment();
  bool HasActiveOutput() { return outPins_.HasActiveOutput(); }

  bool IsStreamParser() const override { return streamParser_; }
  CCritSec* GetReceiveLock() { return &receiveLock_; }
  DataDispatcher* GetDispatcher() { return &dispatcher_; }
  FilterNavigation* Navigation() { return navigation_.get(); }

  // EngineHost and NavHost
  SRRoot* GetSRRoot() override { return &registry_; }
  const EConfig* GetConfig() const override;
  void SetStreamType(_eStreamType type) override { DemuxerConfig::SetStreamType(type); }
  float GetPlaybackRate() const override { return navigation_ ? navigation_->GetPlaybackRate() : 1.0f; }
  OutputStream* AddOutput(const OutputRequest& request, std::unique_ptr<SRStream> entry) override;

  // NavHost. A new playback rate reaches every output pin under the filter lock, which a seek or a rate
  // change takes before anything else.
  NavLock& GetSeekingLock() override { return seekingLock_; }
  void SetRate(double rate) override;
  void SetBaseTime(int64_t time) override { DemuxerConfig::SetBaseTime(time); }

  // OutputPinHost
  CBaseFilter* GetBaseFilter() override { return this; }
  CSequentialAllocator* GetInputAllocator() override;
  bool GetFrameDuration(const SPL::StreamKey& key, uint32_t* duration) override;
  bool IsNavigationDisabled() override;
  HRESULT QuerySeeking(REFIID riid, void** ppv) override;

 private:
  // The output pin of the request's pin kind, offered the request's media types; null when none builds.
  DemuxerPinOutput* MakeOutputPin(const OutputRequest& request, SRStream* entry);
  HRESULT AddPin(DemuxerPinOutput* pin, std::unique_ptr<SRStream> entry);
  void RemoveAllPins();
  // Engine reset and input window flush.
  void ResetParsing();
  // The engine's parse of the window's bytes past the requested start of the pass; at the end of the input
  // (final) nothing is held back.
  void ParseWindow(bool final);
  // Pause from stopped: every output, then the input; on a failure everything is undone.
  HRESULT StartStreaming();
  void LoadSettings();
  // Only settings that were loaded are saved: a filter whose Init failed keeps its defaults to itself.
  void SaveSettings();
  // The host program's settings key ("...\player.exe"), empty when the program has no file name.
  std::string HostKeyPath() const;

  // The seeking state's lock as navigation takes it: a lock of its own under which nothing waits, so that a
  // downstream filter's streaming thread may read the positions while the filter lock is held by a thread
  // that waits for it.
  class SeekingLock final : public NavLock {
   public:
    explicit SeekingLock(CCritSec* lock) : lock_(lock) {}
    void Lock() override { lock_->Lock(); }
    void Unlock() override { lock_->Unlock(); }

   private:
    CCritSec* lock_;
  };

  CCritSec filterLock_;
  CCritSec seekingStateLock_;
  SeekingLock seekingLock_{&seekingStateLock_};
  CCritSec receiveLock_;
  DataDispatcher dispatcher_;
  OutPins outPins_;
  std::unique_ptr<DemuxerPinInput> input_;
  std::unique_ptr<FilterNavigation> navigation_;
  SRRoot registry_;
  bool streamParser_ = false;
  bool settingsLoaded_ = false;
  std::atomic<bool> stopping_{false};
  // The input window: the byte position of its first byte and the requested start of the pass.
  int64_t windowPosition_ = 0;
  int64_t passStart_ = 0;
};

}  // namespace DMX
