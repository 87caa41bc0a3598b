// The binary order of the virtual operations that plug-in modules compile
// against. Under the Itanium C++ ABI a pointer to a virtual member function
// holds 1 + the byte offset of its slot in the table, so the offsets must
// follow each other in the documented order.
#include "ostrevan/audio_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

template <typename Member> long slotOffset(Member member)
{
    static_assert(sizeof(Member) == 2 * sizeof(long));
    long words[2];
    std::memcpy(words, &member, sizeof words);
    EXPECT_EQ(words[0] & 1, 1) << "not a virtual operation";
    return words[0] - 1;
}

void expectConsecutive(const std::vector<long>& offsets, long firstOffset, const char* what)
{
    for (size_t i = 0; i < offsets.size(); ++i)
        EXPECT_EQ(offsets[i], firstOffset + static_cast<long>(i * sizeof(void*))) << what << " operation " << i;
}

// The destructor takes the first two entries (complete and deleting).
constexpr long afterDestructor = 2 * sizeof(void*);

TEST(InterfaceLayout, AudioFileOperationsInSlotOrder)
{
    using F = Oap::AudioFile;
    expectConsecutive(
        { slotOffset(&F::Release), slotOffset(&F::Name), slotOffset(&F::Flags), slotOffset(&F::CreatePage),
            slotOffset(&F::WriteConfig), slotOffset(&F::ReadConfig), slotOffset(&F::Open), slotOffset(&F::Read),
            slotOffset(&F::Seek), slotOffset(&F::Close), slotOffset(static_cast<int (F::*)()>(&F::Reserved)),
            slotOffset(&F::Create), slotOffset(&F::Write), slotOffset(&F::Finish), slotOffset(&F::Length),
            slotOffset(&F::Formats), slotOffset(&F::CurrentFormat), slotOffset(&F::GetCues), slotOffset(&F::GetInfo),
            slotOffset(&F::GetAsker), slotOffset(&F::Attach) },
        afterDestructor, "AudioFile");
}

TEST(InterfaceLayout, FormatListsAndAskerInSlotOrder)
{
    using T = Oap::Format;
    expectConsecutive({ slotOffset(&T::Release), slotOffset(&T::SetChannels), slotOffset(&T::SetRate),
                          slotOffset(&T::Reserved), slotOffset(&T::Flags), slotOffset(&T::Channels),
                          slotOffset(&T::Rate), slotOffset(&T::BitRate), slotOffset(&T::Matches), slotOffset(&T::Clone),
                          slotOffset(&T::TypeName), slotOffset(&T::Description), slotOffset(&T::Extension) },
        afterDestructor, "Format");
    expectConsecutive(
        { slotOffset(&Oap::FormatList::Release), slotOffset(&Oap::FormatList::Get) }, afterDestructor, "FormatList");
    using C = Oap::CueList;
    expectConsecutive({ slotOffset(&C::Release), slotOffset(&C::Get), slotOffset(&C::Add), slotOffset(&C::SetPosition),
                          slotOffset(&C::Set), slotOffset(&C::Remove) },
        afterDestructor, "CueList");
    using I = Oap::InfoList;
    expectConsecutive(
        { slotOffset(&I::Release), slotOffset(&I::Get), slotOffset(&I::Set) }, afterDestructor, "InfoList");
    using A = Oap::Asker;
    expectConsecutive({ slotOffset(&A::Ask), slotOffset(&A::Release) }, afterDestructor, "Asker");
}

} // namespace
