#pragma once
// The owner/member links of the practice database, as data: a link joins an
// owner kind to a member kind through a column of the member that holds the
// owner's id. GetMembers, GetOwner and AddRec read this table; no caller
// writes a foreign key or a member query by hand.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/records/kinds.h"

namespace tessel {

// The practice's link numbers.
enum class Link : int {
  AccountPatients = 0,
  PatientEmployerLinks = 1,
  EmployerPatientLinks = 2,
  HolderFamilyInsurances = 3,
  PolicyFamilyInsurances = 4,
  PatientDependentLinks = 5,
  FamilyInsuranceDependents = 6,
  PatientMedical = 7,
  PatientRecalls = 9,
  EmployerPolicies = 10,
  PolicyRanges = 11,
  PatientClaims = 12,
  ClaimTreatments = 13,
  PatientAppointments = 14,
  PatientOfficeCharges = 20,
  PatientNotes = 27,
  ClaimNotes = 35,
  PatientHistoryAppointments = 37,
  PatientPlans = 39,
  PlanTreatments = 40,
  ClaimTreatmentNotes = 41,
  PlanNotes = 42,
  PlanTreatmentNotes = 43,
  RecallNotes = 44,
  PatientPhotos = 46,
};

struct LinkDesc {
  Link link;
  Kind owner;
  Kind member;
  int memberColumn;  // 0-based column of the member that holds the owner id
  // Extra condition on the members, fixed SQL text ("" for none): a claim
  // note also belongs to its patient, but is not one of the patient's own
  // notes; a plan treatment's note also belongs to the plan.
  const char* memberCondition;
};

// A column of `member` that holds the id of an `owner` row.
struct OwnerReference {
  Kind member;
  size_t column;  // 0-based
  Kind owner;
};
// Every owner column: the links', and the chart links the links table does
// not hold.
std::vector<OwnerReference> AllOwnerReferences();

// The description of `link`, or null for a number that is no link.
const LinkDesc* DescribeLink(Link link);
// Every link, in number order.
std::span<const LinkDesc> AllLinks();

}  // namespace tessel
