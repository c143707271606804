/* SPDX-License-Identifier: MIT */
/*
 * control_access.c - who may open the control device of mxusb.sys:
 * administrators only. Whoever holds it reads what every program made the
 * unit say, feeds bytes that programs take as the unit's replies, and unplugs
 * the unit for everyone. The product device stays open to every program.
 *
 * A Windows kernel passes the opener's security context with IRP_MJ_CREATE:
 * SeAccessCheck against a descriptor that grants access to Administrators
 * alone decides, as the I/O manager itself would for a device carrying that
 * descriptor (a filtered token's deny-only group, restricting SIDs and
 * impersonation levels included). Wine's kernel passes none, and its
 * SeAccessCheck is a stub that must not be called: there the opener's token
 * decides, its thread's while it impersonates, else its process's, which
 * must hold the Administrators group enabled.
 */
#include <ntifs.h>

#include "control_access.h"

/* Missing from MinGW's DDK headers. */
#ifndef SE_GROUP_ENABLED
#define SE_GROUP_ENABLED 0x00000004L
#endif
#ifndef THREAD_QUERY_INFORMATION
#define THREAD_QUERY_INFORMATION 0x0040
#endif
#ifndef PROCESS_QUERY_INFORMATION
#define PROCESS_QUERY_INFORMATION 0x0400
#endif

/* S-1-5-32-544, the Administrators group. */
static struct {
    UCHAR Revision, SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY Authority;
    ULONG SubAuthority[2];
} g_administrators = {SID_REVISION, 2, {SECURITY_NT_AUTHORITY},
                      {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}};

static SECURITY_DESCRIPTOR g_admins_only;
static ULONG g_admins_only_acl[16]; /* the ACL and its one entry */
static GENERIC_MAPPING g_file_mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE,
                                         FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};

NTSTATUS control_access_init(void)
{
    PACL acl = (PACL)g_admins_only_acl;
    PSID admins = (PSID)&g_administrators;
    NTSTATUS status = RtlCreateSecurityDescriptor(&g_admins_only, SECURITY_DESCRIPTOR_REVISION);

    if (NT_SUCCESS(status))
        status = RtlCreateAcl(acl, sizeof g_admins_only_acl, ACL_REVISION);
    if (NT_SUCCESS(status))
        status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, admins);
    if (NT_SUCCESS(status))
        status = RtlSetDaclSecurityDescriptor(&g_admins_only, TRUE, acl, FALSE);
    if (NT_SUCCESS(status))
        status = RtlSetOwnerSecurityDescriptor(&g_admins_only, admins, FALSE);
    return status;
}

/* Wine's path (a Windows kernel always passes the security context). The
 * requester's token (a kernel handle): its thread's while that impersonates,
 * else its process's. The objects are opened without a type: Wine's do not
 * match its own PsThreadType and PsProcessType. */
static NTSTATUS open_requester_token(PIRP irp, HANDLE *token)
{
    PEPROCESS process = IoGetRequestorProcess(irp);
    HANDLE object;
    NTSTATUS status = STATUS_NO_TOKEN;

    if (irp->Tail.Overlay.Thread &&
        NT_SUCCESS(ObOpenObjectByPointer(irp->Tail.Overlay.Thread, OBJ_KERNEL_HANDLE, NULL,
                                         THREAD_QUERY_INFORMATION, NULL,
                                         KernelMode, &object))) {
        status = ZwOpenThreadTokenEx(object, TOKEN_QUERY, TRUE, OBJ_KERNEL_HANDLE, token);
        ZwClose(object);
    }
    if (status != STATUS_NO_TOKEN)
        return status;
    if (!process)
        return STATUS_ACCESS_DENIED;
    status = ObOpenObjectByPointer(process, OBJ_KERNEL_HANDLE, NULL, PROCESS_QUERY_INFORMATION,
                                   NULL, KernelMode, &object);
    if (!NT_SUCCESS(status))
        return status;
    status = ZwOpenProcessTokenEx(object, TOKEN_QUERY, OBJ_KERNEL_HANDLE, token);
    ZwClose(object);
    return status;
}

static int requester_is_admin(PIRP irp)
{
    ULONG64 buffer[128]; /* 1 KB: a token with more groups is refused */
    TOKEN_GROUPS *groups = (TOKEN_GROUPS *)buffer;
    ULONG length = 0, i;
    HANDLE token;
    int admin = 0;

    if (!NT_SUCCESS(open_requester_token(irp, &token)))
        return 0;
    if (NT_SUCCESS(ZwQueryInformationToken(token, TokenGroups, groups, sizeof buffer, &length)))
        for (i = 0; i < groups->GroupCount && !admin; ++i)
            admin = (groups->Groups[i].Attributes & SE_GROUP_ENABLED) &&
                    RtlEqualSid(groups->Groups[i].Sid, (PSID)&g_administrators);
    ZwClose(token);
    return admin;
}

int control_access_allowed(PIRP irp, PIO_STACK_LOCATION stack)
{
    PIO_SECURITY_CONTEXT context = stack->Parameters.Create.SecurityContext;
    ACCESS_MASK granted = 0;
    NTSTATUS status = STATUS_ACCESS_DENIED;

    if (!context || !context->AccessState)
        return requester_is_admin(irp);
    return SeAccessCheck(&g_admins_only, &context->AccessState->SubjectSecurityContext, FALSE,
                         FILE_READ_DATA | FILE_WRITE_DATA, 0, NULL, &g_file_mapping,
                         irp->RequestorMode, &granted, &status) &&
           NT_SUCCESS(status);
}
