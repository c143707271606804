/* SPDX-License-Identifier: MIT */
/* mx_test_support.cpp - the library tests' fixture (the library's `.shared`
 * section found through its PE headers), the simulator's request log read
 * back, a hook inside each request, a call timed in a thread of its own. */
#include "mx_test_support.h"

#include <stdio.h>
#include <string.h>

static const int g_unbuffered = setvbuf(stdout, NULL, _IONBF, 0); /* a crash still shows its test */

std::vector<SimLogEntry> MxLog(void)
{
    static SimLogEntry entries[SIM_LOG_CAPACITY];
    return std::vector<SimLogEntry>(entries, entries + inproc_log_copy(entries, SIM_LOG_CAPACITY));
}

std::string MxSent(uint32_t mode)
{
    std::string out;
    for (const SimLogEntry &e : MxLog())
        if (e.code == IOCTL_SYNTH_TRANSFER && e.mode == mode && e.ok && !e.busy)
            out.append((const char *)e.data, e.length < SIM_LOG_DATA ? e.length : SIM_LOG_DATA);
    return out;
}

int MxCountRequests(uint32_t code, int mode)
{
    int count = 0;
    for (const SimLogEntry &e : MxLog())
        count += e.code == code && (mode < 0 || e.mode == (uint32_t)mode);
    return count;
}

static std::function<void(DWORD, uint32_t)> g_on_request;

void MxOnRequest(std::function<void(DWORD code, uint32_t mode)> action)
{
    inproc_set_request_hook(NULL, NULL);
    g_on_request = action;
    if (action)
        inproc_set_request_hook([](DWORD code, uint32_t mode, void *) { g_on_request(code, mode); }, NULL);
}

/* A plain system thread, not a detached std::thread: under Wine, a detached
 * std::thread started while the one before it was ending now and then never
 * ran its body (seen 4 times in 30 runs), which read as a call that hung. The
 * call is freed by its thread, so a body that never returns leaks it. */
struct TimedCall {
    std::function<void()> body;
    std::shared_ptr<std::atomic<bool>> done;
};

static DWORD WINAPI RunTimedCall(LPVOID arg)
{
    TimedCall *call = (TimedCall *)arg;
    call->body();
    call->done->store(true);
    delete call;
    return 0;
}

DWORD MxCallMs(DWORD timeout_ms, std::function<void()> body)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    TimedCall *call = new TimedCall{std::move(body), done};
    const DWORD start = GetTickCount();
    HANDLE thread = CreateThread(NULL, 0, RunTimedCall, call, 0, NULL);
    if (thread == NULL) {
        delete call;
        ADD_FAILURE() << "CreateThread failed: " << GetLastError();
        return MAXDWORD;
    }
    CloseHandle(thread);
    e2e::await([&] { return done->load(); }, true, timeout_ms);
    return GetTickCount() - start;
}

/* The image's `.shared` section header, or NULL. */
static IMAGE_SECTION_HEADER *SharedSection(HMODULE module)
{
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)((BYTE *)module + ((IMAGE_DOS_HEADER *)module)->e_lfanew);
    IMAGE_SECTION_HEADER *s = IMAGE_FIRST_SECTION(nt);
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
        if (strncmp((const char *)s->Name, ".shared", 8) == 0)
            return s;
    return NULL;
}

void LibTest::SetUp()
{
    inproc_reset();
    ASSERT_TRUE(mx.load(inproc_load_library)) << "why: the line above";
    IMAGE_SECTION_HEADER *section = SharedSection(mx.module);
    ASSERT_TRUE(section != NULL) << "no .shared section";
    shared = (MxSharedSection *)((BYTE *)mx.module + section->VirtualAddress);
    ASSERT_EQ(MX_SHARED_MAGIC, shared->magic) << "the .shared section does not start with the ring layout";
    ASSERT_EQ(MX_IS_32BIT, (section->Characteristics & IMAGE_SCN_MEM_SHARED) != 0)
        << "the ring section is shared in the 32-bit build only";
}

void LibTest::TearDown()
{
    if (mx.module) {
        mx.CloseSynth();
        mx.unload();
    }
}

void LibTest::WriteAndWait(const std::string &bytes, size_t expect_sent)
{
    for (unsigned char c : bytes)
        mx.WriteByte(c);
    EXPECT_EQ(expect_sent, e2e::await([&] { return std::min(MxSent().size(), expect_sent); }, expect_sent, 5000))
        << "data bytes the device took";
}

std::vector<int> LibTest::ReadAll(size_t want, DWORD timeout_ms)
{
    std::vector<int> got;
    e2e::await([&] {
        for (int b; (b = mx.ReadByte()) != -1;)
            got.push_back(b);
        return got.size() >= want;
    }, true, timeout_ms);
    return got;
}

void LibTest::FillRing(int count, int (*value)(int))
{
    while (InterlockedCompareExchange(&shared->lock, (long)GetCurrentProcessId(), 0) != 0)
        Sleep(0);
    for (int i = 0; i < count; ++i)
        shared->index_ring.slots[i] = value(i);
    shared->index_ring.read.store(0);
    shared->index_ring.write.store(count);
    InterlockedExchange(&shared->lock, 0);
}
