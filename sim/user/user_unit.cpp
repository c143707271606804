/* SPDX-License-Identifier: MIT */
/*
 * user_unit.cpp - the session's simulated unit in a named section, its
 * mutex, its clock and its control codes (see user_unit.h).
 */
#include "user_unit.h"

#include <atomic>

namespace {

/* The mapping, set once under g_attach_lock and kept until the image goes. */
SRWLOCK g_attach_lock = SRWLOCK_INIT;
HANDLE g_mapping, g_mutex;
std::atomic<UserUnitSection *> g_section{nullptr};

/* Unmaps the unit when the image that attached it goes (an unloaded
 * simulated library, a tool at exit). */
struct Detach {
    ~Detach()
    {
        if (UserUnitSection *s = g_section.exchange(nullptr))
            UnmapViewOfFile(s);
        if (g_mapping)
            CloseHandle(g_mapping);
        if (g_mutex)
            CloseHandle(g_mutex);
    }
} g_detach;

/* The largest control buffer (a REPORT_TIMED of MXSIM_MAX_TIMED entries). */
const DWORD CONTROL_BUFFER = MXSIM_MAX_TIMED * sizeof(MxsimTimedByte);

uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

/* Brings every index that the model and the host use back into its array:
 * another process may have left anything in the section. (The positions of
 * the unspoken input the model takes modulo its size where it uses them.) */
void bound(MxsimHostState *h)
{
    SimModel &m = h->model;
    m.report_head %= SIM_REPORT_CAPACITY;
    m.report_count = min_u32(m.report_count, SIM_REPORT_CAPACITY);
    m.text_length = min_u32(m.text_length, SIM_TEXT_CAPACITY);
    if (m.read_args >= sizeof m.read_request)
        m.read_args = 0;
    m.log_count = min_u32(m.log_count, SIM_LOG_CAPACITY);
    m.transcript_length = min_u32(m.transcript_length, SIM_TRANSCRIPT_CAPACITY);
    h->timed_count = min_u32(h->timed_count, MXSIM_MAX_TIMED);
    h->timed_head = min_u32(h->timed_head, h->timed_count);
}

DWORD host_error(int status)
{
    switch (status) {
    case MXSIM_HOST_OK: return ERROR_SUCCESS;
    case MXSIM_HOST_BAD_PARAMETER: return ERROR_INVALID_PARAMETER;
    case MXSIM_HOST_TOO_SMALL: return ERROR_INSUFFICIENT_BUFFER;
    case MXSIM_HOST_NO_ROOM: return ERROR_NO_SYSTEM_RESOURCES;
    default: return ERROR_INVALID_FUNCTION;
    }
}

} /* namespace */

bool user_unit_attach(bool create)
{
    AcquireSRWLockExclusive(&g_attach_lock);
    DWORD error = ERROR_SUCCESS;
    if (g_section.load() == nullptr) {
        HANDLE mapping = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                     USER_UNIT_SECTION_SIZE, USER_UNIT_SECTION_NAME)
                                : OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE,
                                                   USER_UNIT_SECTION_NAME);
        HANDLE mutex = mapping ? CreateMutexW(nullptr, FALSE, USER_UNIT_MUTEX_NAME) : nullptr;
        /* A section of another size under this name maps short and fails here. */
        void *view = mutex ? MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                                           USER_UNIT_SECTION_SIZE)
                           : nullptr;
        if (view) {
            g_mapping = mapping;
            g_mutex = mutex;
            mxsim_host_bind(&((UserUnitSection *)view)->host);
            g_section.store((UserUnitSection *)view);
        } else {
            error = GetLastError();
            if (mutex)
                CloseHandle(mutex);
            if (mapping)
                CloseHandle(mapping);
        }
    }
    ReleaseSRWLockExclusive(&g_attach_lock);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

uint64_t user_unit_now_us(void)
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const uint64_t c = (uint64_t)counter.QuadPart, f = (uint64_t)frequency.QuadPart;
    return c / f * 1000000u + c % f * 1000000u / f;
}

void user_unit_reset_locked(MxsimHostState *host, bool stale_handles)
{
    /* The count of open handles is kept so that their closes balance. */
    const uint32_t generation = host->model.generation, handles = host->model.open_handles;
    mxsim_host_bind(host);
    mxsim_host_init();
    host->model.generation = generation + (stale_handles ? 1 : 0);
    host->model.open_handles = handles;
    sim_set_rate(&host->model, SIM_DEFAULT_RATE, user_unit_now_us());
}

MxsimHostState *user_unit_lock(void)
{
    UserUnitSection *s = g_section.load();
    if (s == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const DWORD wait = WaitForSingleObject(g_mutex, USER_UNIT_LOCK_MS);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        SetLastError(ERROR_TIMEOUT);
        return nullptr;
    }
    /* A holder died inside the unit, or the section is not what this code
     * made: start the unit afresh. A section just made is all zero. */
    const bool fresh = s->layout == 0 && s->size == 0;
    if (wait == WAIT_ABANDONED || s->layout != USER_UNIT_LAYOUT || s->size != sizeof *s) {
        if (wait == WAIT_ABANDONED || !fresh)
            s->recoveries++;
        s->layout = USER_UNIT_LAYOUT;
        s->size = sizeof *s;
        user_unit_reset_locked(&s->host, true);
    }
    bound(&s->host);
    return &s->host;
}

void user_unit_unlock(void)
{
    ReleaseMutex(g_mutex);
}

BOOL user_unit_control(uint32_t code, const void *in, DWORD in_len, void *out, DWORD out_len,
                       DWORD *returned)
{
    static_assert(CONTROL_BUFFER >= MXSIM_LOG_CHUNK_SIZE(MXSIM_LOG_CHUNK) &&
                  CONTROL_BUFFER >= MXSIM_MAX_REPORT, "every control request fits");
    uint8_t buffer[CONTROL_BUFFER];
    if (returned)
        *returned = 0;
    if (in_len > CONTROL_BUFFER || (in_len && !in)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    out_len = out ? min_u32(out_len, CONTROL_BUFFER) : 0;
    for (DWORD i = 0; i < in_len; i++)
        buffer[i] = ((const uint8_t *)in)[i];
    MxsimHostState *host = user_unit_lock();
    if (!host)
        return FALSE;
    const uint64_t now = user_unit_now_us();
    uint32_t information = 0;
    sim_advance(&host->model, now); /* what is spoken by now shows */
    const int status = mxsim_host_control(now, code, buffer, in_len, out_len, &information);
    if (status == MXSIM_HOST_OK && code == MXSIM_IOCTL_RESET)
        sim_set_rate(&host->model, SIM_DEFAULT_RATE, now);
    user_unit_unlock();
    if (status != MXSIM_HOST_OK) {
        SetLastError(host_error(status));
        return FALSE;
    }
    for (uint32_t i = 0; i < information; i++)
        ((uint8_t *)out)[i] = buffer[i];
    if (returned)
        *returned = information;
    return TRUE;
}

uint32_t user_unit_recoveries(void)
{
    UserUnitSection *s = g_section.load();
    return s ? s->recoveries : 0;
}
