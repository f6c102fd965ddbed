#pragma once
// The engine GUI's manager as the engine core sees it.
//
// The engine core owns one GUI manager: its Init clears the manager's busy flag and
// every BeginFrame updates it. This slice holds the busy flag, the update bracket and
// the touch query with its override; the windows and widgets join it with the
// text and sprite handles they are drawn with.

struct TouchRecord;

/// Replaces the manager's touch query: (record, index, third, third).
typedef int (*KestGuiTouchOverride)(TouchRecord* record, int index, int third, int fourth);

/// The GUI manager.
class KestGuiManager
{
public:
    KestGuiManager() : m_bBusy(false), m_TouchOverride(nullptr) {}
    virtual ~KestGuiManager() {}

    /// Touch query: the override when set, else the IO system's GetTouch(record, index).
    virtual int GetTouch(TouchRecord* record, int index, int third);

    /// Once per frame from the engine core: updates the open windows while busy is set.
    virtual void Update();

    bool IsBusy() const { return m_bBusy; }
    void SetBusy(bool busy) { m_bBusy = busy; }
    void SetTouchOverride(KestGuiTouchOverride function) { m_TouchOverride = function; }

protected:
    bool m_bBusy;
    KestGuiTouchOverride m_TouchOverride;
};
