#include "merge/family_merge.h"

#include <string>
#include <vector>

#include "context/members.h"
#include "context/record_writes.h"
#include "identity/patient_matching.h"
#include "merge/find_chart_pat_id.h"
#include "merge/insurance/insurance_for.h"
#include "merge/into_account.h"
#include "merge/move_patient.h"
#include "merge/possible_matches_review.h"
#include "merge/transfer_patient.h"
#include "platform/records/record_io.h"

namespace tessel {

namespace {

// A patient's name as the report shows it.
std::string PatientName(const Record& patient) {
  return patient.Text(col::PAT_FNAME) + " " + patient.Text(col::PAT_LNAME);
}

// The active members of the account and the INTO patient found for each.
struct Family {
  std::vector<int64_t> fromIds;
  std::vector<long> intoIds;  // 0 = not found
  int matches = 0;
  long guarantorIntoId = 0;   // the first matched member flagged guarantor
  int size() const { return static_cast<int>(fromIds.size()); }
};

Family MatchMembers(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  Family family;
  std::vector<Record> members;
  for (Record* patient = ctx.FromPersInfo.GetItem(Item::First); patient;
       patient = ctx.FromPersInfo.GetItem(Item::Next)) {
    if (patient->Long(col::PAT_DELETE_DATE) <= 0) members.push_back(*patient);
  }
  const std::vector<long> matches = MatchPatients(ctx, members);
  for (size_t i = 0; i < members.size(); ++i) {
    const Record& member = members[i];
    family.fromIds.push_back(member.Id());
    const long intoId = matches[i];
    family.intoIds.push_back(intoId > 0 ? intoId : 0);
    if (intoId <= 0) {
      NoteUnmatched(run, member.Id());  // for the possible-matches review; decides nothing here
      continue;
    }
    ++family.matches;
    if (family.guarantorIntoId == 0 && member.Char(col::PAT_GUARANTOR) == 'Y') family.guarantorIntoId = intoId;
  }
  return family;
}

std::string FamilyLine(const char* decision, const MergeContext& ctx, const Family& family) {
  return std::string("*** ") + decision + " FAMILY " + std::to_string(ctx.Counters.FamilyCount) + " : " +
         ctx.CurAccount.Text(col::ACC_FNAME) + " " + ctx.CurAccount.Text(col::ACC_LNAME) +
         " MEMBERS: " + std::to_string(family.size()) + "  MATCHED: " + std::to_string(family.matches);
}

// The family for the run report.
FamilyOutcome Outcome(const MergeContext& ctx, const Family& family, bool kept) {
  return {ctx.CurAccount.Text(col::ACC_FNAME) + " " + ctx.CurAccount.Text(col::ACC_LNAME), kept, family.size(),
          family.matches};
}

// KEEP: the INTO account of the guarantor's match becomes the current INTO
// account. False when it cannot be loaded.
bool KeepWithGuarantor(MergeRun& run, const Family& family) {
  MergeContext& ctx = run.ctx;
  if (!ctx.IntoPersInfo.DBFindRecById(family.guarantorIntoId) || !ctx.IntoPersInfo.GetItem(Item::Current)) {
    return false;
  }
  const Record* account = ctx.IntoPersInfo.GetOwner(Kind::Account, Link::AccountPatients);
  if (!account || !ctx.IntoAccountInfo.GetItem(Item::Current)) return false;
  run.family.kept = true;
  run.family.intoAccountId = static_cast<long>(account->Id());
  ++ctx.Counters.FamilyCount;
  ++ctx.Counters.KeptFamilies;
  ctx.Counters.families.Keep(Outcome(ctx, family, true));
  ctx.WriteLog(FamilyLine("KEEP", ctx, family), "");
  return true;
}

// A new INTO account for the family (SPLIT when some members were found).
bool AddFamilyAccount(MergeContext& ctx, const Family& family) {
  if (family.matches > 0) {
    ++ctx.Counters.FamilyCount;
    ++ctx.Counters.SplitFamilies;
    ctx.Counters.families.Keep(Outcome(ctx, family, false));
    ctx.WriteLog(FamilyLine("SPLIT", ctx, family), "");
  }
  return AddIntoAccount(ctx);
}

// A member found in INTO: its records go to the INTO patient, which keeps its
// own chart number and record.
void MergeFoundMember(MergeRun& run, const Record& fromPatient, long intoId) {
  MergeContext& ctx = run.ctx;
  const Record* intoPatient = ctx.IntoPersInfo.DBFindRecById(intoId);
  if (!intoPatient || !ctx.IntoPersInfo.GetItem(Item::Current)) return;
  const Record intoCopy = *intoPatient;
  ctx.CurPatient = fromPatient;
  if (ctx.CurPatient.Long(col::PAT_DELETE_DATE) > 0) return;
  ctx.Pending.chartLines.push_back({ctx.CurPatient.Text(col::PAT_CHARTNO), intoCopy.Text(col::PAT_CHARTNO)});
  ctx.Counters.matched.Keep({fromPatient.Text(col::PAT_CHARTNO), PatientName(fromPatient),
                             fromPatient.Long(col::PAT_BIRTHDATE), intoCopy.Text(col::PAT_CHARTNO),
                             PatientName(intoCopy)});
  if (ctx.Tier3) {
    // Each side's own chart patient: the FROM patient's chart rows are read
    // under its FROM number and filed under the INTO patient's. (Taking one
    // number for both would read some other FROM patient's chart whenever
    // the two practices number their chart patients apart.)
    ctx.FromChartPatId = FindChartPatId(ctx, fromPatient);
    ctx.IntoChartPatId = FindIntoChartPatId(ctx, intoCopy);
    // Found by chart number alone: link it, or the patient would not reach
    // the chart rows filed under it.
    if (ctx.IntoChartPatId != 0 && intoCopy.Long(col::PAT_P2AUTODEC) == 0) {
      LinkIntoChartPatient(ctx, intoCopy.Id(), ctx.IntoChartPatId);
    }
  }
  TransferPatient(run, true);
}

}  // namespace

void MergeFamily(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  run.family = FamilyDecision{};
  run.account = AccountMembers{};
  (void)Members(ctx, ctx.FromAccountInfo, Kind::Patient, Link::AccountPatients);  // walked by MatchMembers
  const long loaded = static_cast<long>(ctx.FromPersInfo.Count());
  const Family family = MatchMembers(run);
  const int n = family.size();
  LeftOut(ctx, Kind::Patient, loaded - n);  // deleted members are not moved
  bool haveAccount = true;
  if (n == 0 || DatabaseBroken(ctx)) {
    haveAccount = false;
  } else if (family.matches == n) {
    ++ctx.Counters.AllFoundFamilies;  // every member goes to the INTO patient it matches
  } else if (family.matches < n) {
    run.family.guarantorIntoId = family.guarantorIntoId;
    const bool kept = family.matches > 0 && ctx.KeepFamily == 'Y' && family.guarantorIntoId > 0 &&
                      KeepWithGuarantor(run, family);
    if (!kept) haveAccount = AddFamilyAccount(ctx, family);
    // An account that could not be written takes its new members with it.
    if (!haveAccount) LeftOut(ctx, Kind::Patient, n - family.matches);
  }

  // The members are each read again below.
  if (haveAccount) ReadRecordsAhead(*ctx.FromDb, Kind::Patient, family.fromIds);
  for (int i = 0; haveAccount && i < n && !AccountMustStop(ctx); ++i) {
    if (family.fromIds[i] <= 0) break;
    const Record* member = ctx.FromPersInfo.DBFindRecById(family.fromIds[i]);
    if (!member || !ctx.FromPersInfo.GetItem(Item::Current)) continue;
    const Record fromPatient = *member;
    ctx.IntoChartPatId = 0;
    ctx.FromChartPatId = 0;
    if (family.intoIds[i] > 0) {
      MergeFoundMember(run, fromPatient, family.intoIds[i]);
      continue;
    }
    ctx.CurPatient = fromPatient;
    // The kept INTO family has its guarantor already.
    if (run.family.kept && ctx.CurPatient.Char(col::PAT_GUARANTOR) == 'Y') ctx.CurPatient.Set(col::PAT_GUARANTOR, 'N');
    MovePatient(run);
  }
  // A kept family's coverages go to its members' notes: the INTO family has
  // its insurance already.
  if (ctx.MergeInsurance == 'Y' && !AccountMustStop(ctx)) MergeAccountInsurance(run, run.family.kept);

  ctx.IntoPersInfo.DeleteList();
  ctx.IntoAccountInfo.DeleteList();
  ctx.FromPersInfo.DeleteList();
}

}  // namespace tessel
