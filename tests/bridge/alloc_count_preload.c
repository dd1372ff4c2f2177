/* Loaded with LD_PRELOAD into a process under test: counts, per thread, the C
 * heap allocations (malloc, calloc, realloc, the aligned forms; operator new
 * comes through malloc) and frees, and the recv calls. On SIGUSR1 it appends
 * one line "TID ALLOCATIONS FREES RECVS" per thread to the file named by
 * $CORV_ALLOC_COUNT_FILE, then a line "--". The thread that made the most
 * recv calls between two such snapshots is a server's reading loop. It also
 * counts the mutex and read-write lock acquisitions (std::mutex among them),
 * and a test in the same process reads the calling thread's counts through
 * corv_alloc_count_thread (found with dlsym). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

#define SLOTS 512
struct slot {
    atomic_int tid;
    atomic_long allocations, frees, recvs, locks;
};
static struct slot slots[SLOTS];
static __thread int my_slot __attribute__((tls_model("initial-exec"))) = -1;

static struct slot* current(void)
{
    if (my_slot < 0) {
        const int tid = (int)syscall(SYS_gettid);
        for (int i = 0; i < SLOTS; ++i) {
            int expected = 0;
            if (atomic_compare_exchange_strong(&slots[i].tid, &expected, tid)) {
                my_slot = i;
                break;
            }
        }
        if (my_slot < 0)
            return NULL;
    }
    return &slots[my_slot];
}

static void count_allocation(void)
{
    struct slot* s = current();
    if (s)
        atomic_fetch_add(&s->allocations, 1);
}

void* malloc(size_t size) { count_allocation(); return __libc_malloc(size); }
void* calloc(size_t count, size_t size) { count_allocation(); return __libc_calloc(count, size); }
void* realloc(void* block, size_t size) { count_allocation(); return __libc_realloc(block, size); }
void* memalign(size_t alignment, size_t size) { count_allocation(); return __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { count_allocation(); return __libc_memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size)
{
    count_allocation();
    void* block = __libc_memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}
void free(void* block)
{
    if (block) {
        struct slot* s = current();
        if (s)
            atomic_fetch_add(&s->frees, 1);
    }
    __libc_free(block);
}

extern int __pthread_mutex_lock(pthread_mutex_t*);
extern int __pthread_mutex_trylock(pthread_mutex_t*);
extern int __pthread_rwlock_rdlock(pthread_rwlock_t*);
extern int __pthread_rwlock_wrlock(pthread_rwlock_t*);

static void count_lock(void)
{
    struct slot* s = current();
    if (s)
        atomic_fetch_add(&s->locks, 1);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) { count_lock(); return __pthread_mutex_lock(mutex); }
int pthread_mutex_trylock(pthread_mutex_t* mutex) { count_lock(); return __pthread_mutex_trylock(mutex); }
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) { count_lock(); return __pthread_rwlock_rdlock(lock); }
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) { count_lock(); return __pthread_rwlock_wrlock(lock); }

/* The calling thread's totals since it started. */
__attribute__((visibility("default"))) void corv_alloc_count_thread(long* allocations, long* frees, long* locks)
{
    struct slot* s = current();
    *allocations = s ? atomic_load(&s->allocations) : 0;
    *frees = s ? atomic_load(&s->frees) : 0;
    *locks = s ? atomic_load(&s->locks) : 0;
}

ssize_t recv(int fd, void* buffer, size_t size, int flags)
{
    struct slot* s = current();
    if (s)
        atomic_fetch_add(&s->recvs, 1);
    return syscall(SYS_recvfrom, fd, buffer, size, flags, NULL, NULL);
}

static char* put_number(char* at, long value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        *at++ = digits[--n];
    return at;
}

static void snapshot(int signal_number)
{
    (void)signal_number;
    const int saved = errno;
    const char* path = getenv("CORV_ALLOC_COUNT_FILE");
    const int fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        char line[128];
        for (int i = 0; i < SLOTS; ++i) {
            const int tid = atomic_load(&slots[i].tid);
            if (!tid)
                break;
            char* at = put_number(line, tid);
            *at++ = ' ';
            at = put_number(at, atomic_load(&slots[i].allocations));
            *at++ = ' ';
            at = put_number(at, atomic_load(&slots[i].frees));
            *at++ = ' ';
            at = put_number(at, atomic_load(&slots[i].recvs));
            *at++ = '\n';
            (void)!write(fd, line, (size_t)(at - line));
        }
        (void)!write(fd, "--\n", 3);
        close(fd);
    }
    errno = saved;
}

__attribute__((constructor)) static void install(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = snapshot;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, NULL);
}
